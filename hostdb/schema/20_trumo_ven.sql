-- TRUMO_VEN: products and label layouts.

create table trumo_ven.produto (
  sequencial_produto numeric(10) not null primary key,
  codigo_produto     varchar(9) not null,
  descricao          varchar(120) not null,
  codigo_barra       varchar(20),
  unidade_medida     varchar(3) default 'KG',
  peso_liquido       numeric(12,3),
  peso_bruto         numeric(12,3),
  -- tare added back to a box's net weight to show its gross weight; 0 takes the entry's tare
  tara_producao      numeric(12,3) default 0,
  dias_validade      numeric(5),
  ativo              numeric(1) default 1 not null,
  data_criacao       timestamp(0) without time zone default localtimestamp
);
create unique index produto_codigo_produto_ux on trumo_ven.produto (codigo_produto);

-- Label layouts. A layout of the new kind (novo_layout = 1) holds its data query and the ZPL of
-- each resolution; any other value, null included, is an export layout: records of fields
-- (layout_exp_registro, layout_exp_campo) formatted by the database from the data query's rows.
create table trumo_ven.layout_exp (
  id_layout_exp          numeric(10) not null primary key,
  descricao              varchar(100) not null,
  novo_layout            numeric(1) default 1,
  ativo                  numeric(1) default 1 not null,
  id_idioma              numeric(3),
  -- export layouts: file name prefix and extension, and the kind of export
  prefixo                varchar(30),
  extensao               varchar(10),
  tipo                   varchar(1),
  sql                    text,
  layout_etiqueta        text,
  layout_etiqueta_300dpi text,
  layout_etiqueta_600dpi text,
  data_utilizacao        timestamp(0) without time zone,
  data_criacao           timestamp(0) without time zone default localtimestamp
);

-- Records (lines) of an export layout, in ordem; fixo = 1: fields padded to their width.
create table trumo_ven.layout_exp_registro (
  id_layout_exp_registro numeric(10) not null primary key,
  id_layout_exp          numeric(10) not null,
  ordem                  numeric(5) not null,
  descricao              varchar(100),
  fixo                   numeric(1) default 0
);
create index layout_exp_registro_layout_ix on trumo_ven.layout_exp_registro (id_layout_exp, ordem);

-- Fields of a record, in ordem. tipo V: the data query's column named by conteudo (its exact
-- label); U: likewise, holding hexadecimal UTF-16LE text; anything else: conteudo is a constant.
-- formato is the number or date format model; elimina_espaco_vazio = 1 trims instead of padding.
create table trumo_ven.layout_exp_campo (
  id_layout_exp_campo    numeric(10) not null primary key,
  id_layout_exp_registro numeric(10) not null,
  ordem                  numeric(5) not null,
  nome                   varchar(60),
  tipo                   varchar(1),
  formato                varchar(60),
  tamanho                numeric(5),
  conteudo               varchar(4000),
  elimina_espaco_vazio   numeric(1) default 0
);
create index layout_exp_campo_registro_ix on trumo_ven.layout_exp_campo (id_layout_exp_registro, ordem);

-- Records that a layout was used to print.
create or replace function trumo_ven.pkg_layout_exp_setar_data_utilizacao(p_id_layout_exp numeric)
returns void
language sql volatile as $$
  update trumo_ven.layout_exp
     set data_utilizacao = localtimestamp
   where id_layout_exp = p_id_layout_exp;
$$;

-- Product resolution of the station: product lines, packaging, product settings, sales orders,
-- the gross-weight routine and product compositions ---------------------------------------------

-- Product lines; the origin of a line (P production, E, M, I, T) must match the station's
-- origin for its products to resolve, unless the order gives its own origin.
create table trumo_ven.linha_produto (
  id_linha_produto numeric(10) not null primary key,
  descricao        varchar(60) not null,
  origem           varchar(1)
);

-- Packaging of a product: the outer box and the packaging of each piece (kg). With
-- utiliza_embalagem_plastica = 1 the pieces go in a plastic bag whose weight the label adds.
create table trumo_ven.embalagem (
  id_embalagem               numeric(10) not null primary key,
  descricao                  varchar(60) not null,
  peso_embalagem             numeric(12,3),
  peso_embalagem_individual  numeric(12,3),
  utiliza_embalagem_plastica numeric(1) default 0,
  peso_embalagem_plastica    numeric(12,3)
);

alter table trumo_ven.produto
  add column id_linha_produto            numeric(10),
  add column id_embalagem                numeric(10),
  -- standard weight: 1 allowed; kind V variable (the box is registered with peso_liquido when
  -- its measured net weight lies within the variations below), F fixed
  add column permite_peso_padrao         numeric(1) default 0,
  add column tipo_peso_padrao            varchar(1),
  add column valida_producao_peso_padrao numeric(1) default 0,
  add column variacao_peso_padrao_minimo numeric(12,3),
  add column variacao_peso_padrao_maximo numeric(12,3),
  add column quantidade_embalagem        numeric(5),
  add column embalagem_individual        numeric(5),
  add column embalagem_coletiva          numeric(5),
  add column especie_volume              varchar(20),
  -- CCO: carcasses on trolleys and hooks, whose tares are added to the box's tare
  add column tipo_classificacao          varchar(3),
  add column utiliza_gancheira           numeric(1) default 0,
  add column tara_gancheira              numeric(12,3),
  add column tara_carretilha             numeric(12,3),
  -- validity counted from E the label date (also when null), A the slaughter date
  add column calcula_validade_sobre      varchar(1),
  add column exige_etiqueta_interna      numeric(1) default 0,
  -- products of one group share the pieces that entered an order (piece traceability)
  add column id_grupo_peca               numeric(10);

-- One piece of sequencial_produto is made from quantidade_pecas pieces of
-- sequencial_produto_componente (piece traceability).
create table trumo_ven.composicao_produto (
  sequencial_produto            numeric(10) not null,
  sequencial_produto_componente numeric(10) not null,
  quantidade_pecas              numeric(8,3) default 1 not null,
  primary key (sequencial_produto, sequencial_produto_componente)
);
create index composicao_produto_componente_ix
  on trumo_ven.composicao_produto (sequencial_produto_componente);

-- Sales orders; their slaughter destination (trumo_pec.destino_abate) decides piece control,
-- internal labels and separation lots.
create table if not exists trumo_ven.ordem_venda (
  id_ordem_venda numeric(10) not null primary key
);
alter table trumo_ven.ordem_venda
  add column if not exists codigo_empresa   numeric(4),
  add column if not exists id_destino_abate numeric(10),
  add column if not exists data_emissao     timestamp(0) without time zone,
  add column if not exists situacao         varchar(1) default 'A';

-- Gross weight of a product's boxes (kg): the net weight plus, per volume, the outer box (the
-- order's tare instead when it is given and not 0) and, per piece, the piece packaging. With a
-- net weight of 0 it is the tare of the boxes. Null counts as 0.
create or replace function trumo_ven.peso_bruto_produto(p_sequencial_produto numeric,
                                                        p_peso_liquido numeric,
                                                        p_quantidade_pecas numeric,
                                                        p_quantidade_volumes numeric,
                                                        p_tara_ordem numeric)
returns numeric
language plpgsql stable as $$
begin
  return (select coalesce(p_peso_liquido, 0)
                 + coalesce(p_quantidade_volumes, 0) * coalesce(nullif(p_tara_ordem, 0), e.peso_embalagem, 0)
                 + coalesce(p_quantidade_pecas, 0) * coalesce(e.peso_embalagem_individual, 0)
            from trumo_ven.produto p
            left join trumo_ven.embalagem e on e.id_embalagem = p.id_embalagem
           where p.sequencial_produto = p_sequencial_produto);
end
$$;
