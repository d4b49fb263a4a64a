-- TRUMO_PEC: slaughter (livestock) parameters.

create table trumo_pec.parametros (
  codigo_empresa numeric(4) not null primary key,
  -- the plant is enabled to export to the European Union
  habilitado_ue  numeric(1) default 0 not null
);

-- Slaughter destinations: what the station's product resolution reads. Other units add their
-- own columns to the same table.
create table if not exists trumo_pec.destino_abate (
  id_destino_abate numeric(10) not null primary key
);
alter table trumo_pec.destino_abate
  add column if not exists descricao              varchar(60),
  add column if not exists sigla                  varchar(10),
  add column if not exists mercado_interno        numeric(1) default 0,
  -- D domestic, E export
  add column if not exists tipo_destino           varchar(1),
  -- 1: boxes of orders for this destination are checked against the pieces that entered
  add column if not exists utiliza_controle_peca  numeric(1) default 0,
  add column if not exists exige_etiqueta_interna numeric(1) default 0;

-- Separation lots and samples of the station ----------------------------------------------------

create table if not exists trumo_pec.destino_abate (
  id_destino_abate numeric(10) not null primary key
);
alter table trumo_pec.destino_abate
  add column if not exists sigla                       varchar(10),
  -- 1: boxes of orders for this destination are grouped into separation lots
  add column if not exists utiliza_separacao_lote      numeric(1) default 0,
  -- weight limit of a lot, kg (with controle_lote_por_op = 1 the order item's planned quantity)
  add column if not exists qtde_maxima_kg_lote         numeric(12,3),
  -- picture of the lot label (trumo_pcp.pkg_lote_separacao_etiqueta_lote)
  add column if not exists formatacao_lote             varchar(30),
  -- pause after which the next box starts a new lot, days (fractions: 0.0416667 is one hour)
  add column if not exists tempo_parada_lote           numeric(10,6),
  -- 1: take samples; which boxes: the first of a lot, the last, and qtde_caixa_coleta_lote
  -- more at even weight intervals of the lot
  add column if not exists utiliza_coleta_lote         numeric(1) default 0,
  add column if not exists coleta_primeira_caixa_lote  numeric(1) default 0,
  add column if not exists coleta_ultima_caixa_lote    numeric(1) default 0,
  add column if not exists coleta_aleatoria_caixa_lote numeric(1) default 0,
  add column if not exists qtde_caixa_coleta_lote      numeric(3) default 0,
  -- 1: lot limits and the order of weighing are per production order
  add column if not exists controle_lote_por_op        numeric(1) default 0;
