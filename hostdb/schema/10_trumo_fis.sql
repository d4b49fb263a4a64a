-- TRUMO_FIS: companies.

create table trumo_fis.empresa (
  codigo_empresa numeric(4) not null primary key,
  razao_social   varchar(100) not null,
  nome_fantasia  varchar(60),
  cnpj           varchar(18),
  cidade         varchar(60),
  uf             varchar(2),
  -- number of the plant at the federal inspection service, printed on labels
  sif            numeric(6),
  logotipo       bytea
);
