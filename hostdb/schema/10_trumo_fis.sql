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

-- Accounting inconsistencies (error window, online accounting integration) ---------------------

-- What the host's online accounting integration could not post, listed to the operator after a
-- CTB_ONLINE failure and emptied afterwards.
create table trumo_fis.inconsistencia_contabilizacao (
  codigo_empresa numeric(4) not null,
  data           timestamp(0) without time zone not null,
  chave          varchar(100),
  especie        varchar(30),
  documento      varchar(60),
  descricao_erro varchar(4000)
);
create index inconsistencia_contabilizacao_ix
  on trumo_fis.inconsistencia_contabilizacao (data, especie);

-- Inconsistencies of a failed integration not yet recorded: the host keeps them in the failing
-- session's state; the stand-in keeps them here, by backend.
create table trumo_fis.inconsistencia_contabil_pendente (
  sessao         integer default pg_backend_pid() not null,
  codigo_empresa numeric(4) not null,
  data           timestamp(0) without time zone default localtimestamp(0) not null,
  chave          varchar(100),
  especie        varchar(30),
  documento      varchar(60),
  descricao_erro varchar(4000)
);

-- Records the session's pending inconsistencies in the table the operator is shown.
create or replace function trumo_fis.pkg_inconsistencia_contabil_grava_inconsistencia() returns void
language plpgsql volatile as $$
begin
  insert into trumo_fis.inconsistencia_contabilizacao
         (codigo_empresa, data, chave, especie, documento, descricao_erro)
  select codigo_empresa, data, chave, especie, documento, descricao_erro
    from trumo_fis.inconsistencia_contabil_pendente
   where sessao = pg_backend_pid();
  delete from trumo_fis.inconsistencia_contabil_pendente where sessao = pg_backend_pid();
end
$$;

-- Forgets the session's integration state.
create or replace function trumo_fis.pkg_inconsistencia_contabil_zera_inconsistencia() returns void
language sql volatile as $$
  delete from trumo_fis.inconsistencia_contabil_pendente where sessao = pg_backend_pid();
  select null::void;
$$;
