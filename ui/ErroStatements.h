#pragma once

// Statements of the error window and of the accounting-inconsistency window.
namespace ui::sql {

// The user's wording of an exception's message.
inline constexpr const char *Q_MensagemErro = R"SQL(
select trumo.pkg_erro_mensagem_erro(:1) mensagem from dual
)SQL";

// The host records the inconsistencies of the failed accounting integration.
inline constexpr const char *Q_GravaInconsistencia = R"SQL(
select trumo_fis.pkg_inconsistencia_contabil_grava_inconsistencia()
)SQL";

// The host forgets the integration's state and the table is emptied, as one block.
inline constexpr const char *Q_ZeraInconsistencia = R"SQL(
do $$
begin
  perform trumo_fis.pkg_inconsistencia_contabil_zera_inconsistencia();
  delete from trumo_fis.inconsistencia_contabilizacao;
end
$$
)SQL";

inline constexpr const char *Q_Inconsistencia = R"SQL(
select i.*,
       substr(i.descricao_erro, 1, 250) descricao
  from trumo_fis.inconsistencia_contabilizacao i
 order by i.data, i.especie
)SQL";

} // namespace ui::sql
