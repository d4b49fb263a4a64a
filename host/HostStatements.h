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

} // namespace host::sql
