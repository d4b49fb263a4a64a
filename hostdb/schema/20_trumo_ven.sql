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

-- Label layouts. A layout of the new kind holds its data query and the ZPL of each resolution.
create table trumo_ven.layout_exp (
  id_layout_exp          numeric(10) not null primary key,
  descricao              varchar(100) not null,
  novo_layout            numeric(1) default 1 not null,
  ativo                  numeric(1) default 1 not null,
  id_idioma              numeric(3),
  sql                    text,
  layout_etiqueta        text,
  layout_etiqueta_300dpi text,
  layout_etiqueta_600dpi text,
  data_utilizacao        timestamp(0) without time zone,
  data_criacao           timestamp(0) without time zone default localtimestamp
);

-- Records that a layout was used to print.
create or replace function trumo_ven.pkg_layout_exp_setar_data_utilizacao(p_id_layout_exp numeric)
returns void
language sql volatile as $$
  update trumo_ven.layout_exp
     set data_utilizacao = localtimestamp
   where id_layout_exp = p_id_layout_exp;
$$;
