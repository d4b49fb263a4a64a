-- Host database stand-in: schemas, session routines and the TRUMO schema.
-- Loaded first, into an empty database; the other schema files follow in name order.

create schema if not exists trumo;
create schema if not exists trumo_pcp;
create schema if not exists trumo_ven;
create schema if not exists trumo_mat;
create schema if not exists trumo_fis;
create schema if not exists trumo_pec;

-- The module's statements select sequences, the clock and the user from a one-row table.
create or replace view public.dual as select 'X'::varchar(1) as dummy;

-- Roles are cluster-wide and many databases are loaded on one cluster, some at the same time.
do $$
begin
  if not exists (select 1 from pg_roles where rolname = 'trumo_user') then
    begin
      create role trumo_user nologin;
    exception when duplicate_object or unique_violation then
      null;
    end;
  end if;
  if not pg_has_role(session_user, 'trumo_user', 'member') then
    execute format('grant trumo_user to %I', session_user);
  end if;
end
$$;

-- Objects created by later files (and by engineers extending them) reach the module's role too.
alter default privileges in schema trumo, trumo_pcp, trumo_ven, trumo_mat, trumo_fis, trumo_pec
  grant all on tables to trumo_user;
alter default privileges in schema trumo, trumo_pcp, trumo_ven, trumo_mat, trumo_fis, trumo_pec
  grant all on sequences to trumo_user;
alter default privileges in schema trumo, trumo_pcp, trumo_ven, trumo_mat, trumo_fis, trumo_pec
  grant execute on routines to trumo_user;

-- Session routines ---------------------------------------------------------------------------

-- The session company lives in a custom setting of the session. A session that never set one
-- works for company 1, the host's default company.
create or replace function trumo.pkg_trumo_set_empresa(p_empresa numeric) returns void
language sql volatile as $$
  select set_config('trumo.empresa', coalesce(p_empresa::text, ''), false);
  select null::void;
$$;

create or replace function trumo.pkg_trumo_get_empresa() returns numeric
language sql stable as $$
  select coalesce(nullif(current_setting('trumo.empresa', true), '')::numeric, 1);
$$;

-- Regional settings of the host session: day-first dates on input (the module sends dates as
-- dd/mm/yyyy text) and Brazilian decimal and group characters for to_char's third argument.
create or replace function trumo.set_nls_parameters() returns void
language sql volatile as $$
  select set_config('DateStyle', 'ISO, DMY', false);
  select set_config('trumo.nls_numeric_characters', ',.', false);
  select null::void;
$$;

-- to_char(number, format, nls): the host's three-argument form. The third argument may hold
-- NLS_NUMERIC_CHARACTERS = 'dg' (d the decimal character, g the group character), for example
-- 'NLS_NUMERIC_CHARACTERS = '',.'''; the D and G elements of the format then print d and g.
-- Without that setting the session's trumo.nls_numeric_characters applies, else '.,'. A format
-- that mixes D/G with the fixed '.' and ',' elements is refused, as the host refuses it.
create or replace function public.to_char(p_valor numeric, p_formato text, p_nls text)
returns text
language plpgsql stable as $$
declare
  v_chars text;
  v_formato text := '';
  v_i integer := 1;
  v_n integer := coalesce(length(p_formato), 0);
  v_c text;
  v_fim integer;
  v_usa_dg boolean := false;
  v_usa_fixos boolean := false;
begin
  if p_formato is null then
    return null;
  end if;
  v_chars := substring(p_nls from '(?i)NLS_NUMERIC_CHARACTERS\s*=\s*''(..)''');
  if v_chars is null then
    v_chars := coalesce(nullif(current_setting('trumo.nls_numeric_characters', true), ''), '.,');
  end if;
  if length(v_chars) <> 2 or substr(v_chars, 1, 1) = substr(v_chars, 2, 1)
     or v_chars ~ '[0-9+<>-]' then
    raise exception 'invalid NLS_NUMERIC_CHARACTERS: %', v_chars using errcode = '22023';
  end if;

  -- Rewrite D and G as the fixed '.' and ',' elements; quoted text and SG stay as they are.
  while v_i <= v_n loop
    v_c := substr(p_formato, v_i, 1);
    if v_c = '"' then
      v_fim := strpos(substr(p_formato, v_i + 1), '"');
      if v_fim = 0 then
        v_fim := v_n - v_i + 1;
      end if;
      v_formato := v_formato || substr(p_formato, v_i, v_fim + 1);
      v_i := v_i + v_fim + 1;
      continue;
    elsif upper(substr(p_formato, v_i, 2)) = 'SG' then
      v_formato := v_formato || substr(p_formato, v_i, 2);
      v_i := v_i + 2;
      continue;
    elsif upper(v_c) = 'D' then
      v_formato := v_formato || '.';
      v_usa_dg := true;
    elsif upper(v_c) = 'G' then
      v_formato := v_formato || ',';
      v_usa_dg := true;
    else
      if v_c in ('.', ',') then
        v_usa_fixos := true;
      end if;
      v_formato := v_formato || v_c;
    end if;
    v_i := v_i + 1;
  end loop;

  if not v_usa_dg then
    return pg_catalog.to_char(p_valor, p_formato);
  end if;
  if v_usa_fixos then
    raise exception 'invalid number format model: %', p_formato using errcode = '22023';
  end if;
  return translate(pg_catalog.to_char(p_valor, v_formato), '.,', v_chars);
end
$$;

-- Floating-point arguments do not convert to numeric implicitly; bigint keeps every digit.
create or replace function public.to_char(p_valor double precision, p_formato text, p_nls text)
returns text
language sql stable as $$
  select public.to_char(p_valor::numeric, p_formato, p_nls);
$$;

create or replace function public.to_char(p_valor bigint, p_formato text, p_nls text)
returns text
language sql stable as $$
  select public.to_char(p_valor::numeric, p_formato, p_nls);
$$;

-- Tables ---------------------------------------------------------------------------------------

-- Parameters the host publishes for the module before it hands over its connection. The host
-- deletes and inserts its own rows before each hand-over, so one plain table serves.
create table trumo.trumo_session (
  name    varchar(100) not null,
  n_value numeric,
  c_value varchar(4000),
  d_value timestamp(0) without time zone
);
create index trumo_session_name_ix on trumo.trumo_session (name);

-- Host configuration: a single row.
create table trumo.config_trumo (
  id_config_trumo    numeric(1) default 1 not null primary key check (id_config_trumo = 1),
  utiliza_rendimento numeric(1) default 0
);

-- IN-list values by key. On the host this is private to each session; here the rows carry the
-- backend that wrote them and the view shows, inserts and deletes only the current session's,
-- so two stations filling the same key never see each other's lists.
create table trumo.clausula_in_sessao (
  sessao    integer default pg_backend_pid() not null,
  chave     numeric not null,
  numero    numeric,
  data      timestamp(0) without time zone,
  caracter  varchar(4000)
);
create index clausula_in_sessao_chave_ix on trumo.clausula_in_sessao (sessao, chave);

create view trumo.clausula_in as
  select chave, numero, data, caracter
    from trumo.clausula_in_sessao
   where sessao = pg_backend_pid();

-- Companies a login may work with; the view answers for the session's user.
create table trumo.usuario_empresa (
  usuario        varchar(30) not null,
  codigo_empresa numeric(4) not null,
  primary key (usuario, codigo_empresa)
);

create view trumo.empresas_permitidas as
  select ue.codigo_empresa
    from trumo.usuario_empresa ue
   where ue.usuario = upper(session_user);

-- Error wording (error window) -----------------------------------------------------------------

-- The user's wording of a failure, keyed by the host error number (ORA-nnnnn) found in the
-- message or by a text the message contains.
create table trumo.mensagem_erro (
  id_mensagem_erro numeric(6) not null primary key,
  numero_erro      numeric(6) unique,
  texto_erro       varchar(400) unique,
  mensagem         varchar(4000) not null,
  check (numero_erro is not null or texto_erro is not null)
);

-- The wording for a failure's message: by its error number first, then by the longest known
-- text it contains (ignoring case); the message itself when neither is known.
create or replace function trumo.pkg_erro_mensagem_erro(p_mensagem text) returns varchar
language plpgsql stable as $$
declare
  v_numero numeric := substring(p_mensagem from '(?i)ORA-(\d{1,6})')::numeric;
  v_mensagem varchar;
begin
  if v_numero is not null then
    select me.mensagem into v_mensagem
      from trumo.mensagem_erro me
     where me.numero_erro = v_numero;
  end if;
  if v_mensagem is null then
    select me.mensagem into v_mensagem
      from trumo.mensagem_erro me
     where me.texto_erro is not null
       and strpos(lower(p_mensagem), lower(me.texto_erro)) > 0
     order by length(me.texto_erro) desc
     limit 1;
  end if;
  return coalesce(v_mensagem, p_mensagem);
end
$$;
