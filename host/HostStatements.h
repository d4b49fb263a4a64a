#pragma once

// Statements of the stand-in host itself (the module's own live with their units).
namespace host::sql {

// Today's boxes of a line (0: every line) for the status file: registered boxes, rejections
// (records whose message carries an error code: "ERROR" and a non-zero number in characters
// 7 to 10, as the window's grid reads them) and the time of the last record.
inline constexpr const char *StatusToday = R"SQL(
select count(*) filter (where pa.id_lote_entrada is not null and not e.rejeicao) as caixas,
       count(*) filter (where e.rejeicao) as rejeicoes,
       max(pa.data_criacao) as ultima
  from trumo_pcp.producao_automatica pa
  cross join lateral (
        select coalesce(strpos(pa.mensagem_erro, 'ERROR') > 0
                        and substr(btrim(pa.mensagem_erro, E' \t\n\r\f\v'), 7, 4) ~ '^0*[1-9][0-9]*$',
                        false) as rejeicao) e
 where pa.data_criacao >= current_date
   and pa.data_criacao < current_date + 1
   and (cast(? as numeric) = 0 or coalesce(pa.id_linha_producao, 0) = cast(? as numeric))
)SQL";

// What the host checks before handing its connection to the module: the system's schema is
// there, and the login may take the module's role.
inline constexpr const char *SessionCheck = R"SQL(
select to_regnamespace('trumo') is not null as esquema,
       coalesce((select pg_has_role(session_user, r.oid, 'member') from pg_roles r where r.rolname = 'trumo_user'),
                false) as membro,
       session_user as login
)SQL";

// The workstation set-up (--grant-workstation). Role names reach SQL only as bound values or
// quoted by the server (format's %I).
inline constexpr const char *RoleExists = R"SQL(
select exists (select 1 from pg_roles where rolname = cast(? as text))
)SQL";

inline constexpr const char *CreateRoleStatement = R"SQL(
select format('create role %I login', cast(? as text))
)SQL";

inline constexpr const char *RoleIsMember = R"SQL(
select pg_has_role(cast(? as text), 'trumo_user', 'member')
)SQL";

inline constexpr const char *GrantRoleStatement = R"SQL(
select format('grant trumo_user to %I', cast(? as text))
)SQL";

// Line 0 is every line the station offers (active and automated).
inline constexpr const char *WorkstationLines = R"SQL(
select id_linha_producao, codigo_empresa, descricao
  from trumo_pcp.linha_producao
 where ativa = 1
   and utiliza_esteira_automatizada = 1
   and (cast(? as numeric) = 0 or id_linha_producao = cast(? as numeric))
 order by id_linha_producao
)SQL";

inline constexpr const char *RegisterLineUser = R"SQL(
insert into trumo_pcp.usuario_linha_producao (usuario, id_linha_producao)
values (upper(cast(? as text)), cast(? as numeric))
on conflict do nothing
)SQL";

inline constexpr const char *RegisterCompanyUser = R"SQL(
insert into trumo.usuario_empresa (usuario, codigo_empresa)
values (upper(cast(? as text)), cast(? as numeric))
on conflict do nothing
)SQL";

inline constexpr const char *PeripheralSettings = R"SQL(
select count(*)
  from trumo_pcp.parametro_balanca
 where upper(estacao) = upper(cast(? as text))
   and codigo_empresa = cast(? as numeric)
)SQL";

} // namespace host::sql
