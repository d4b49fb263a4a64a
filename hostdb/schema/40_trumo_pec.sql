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
