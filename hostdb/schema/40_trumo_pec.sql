-- TRUMO_PEC: slaughter (livestock) parameters.

create table trumo_pec.parametros (
  codigo_empresa numeric(4) not null primary key,
  -- the plant is enabled to export to the European Union
  habilitado_ue  numeric(1) default 0 not null
);
