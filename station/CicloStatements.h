#pragma once

// Statements of the cycle's own lookups (the box's pre-label, whether it was registered) and of
// its ids. Numeric binds are cast so that the server never has to guess their type.
namespace station::sql {

// A station already registered this pre-label.
inline constexpr const char *Q_CaixaUtilizada
    = "select id_lote_entrada from trumo_pcp.producao_automatica "
      "where id_pre_etiqueta = :id_pre_etiqueta and id_lote_entrada is not null";

// The box's pre-label by its number: its line, company and sample.
inline constexpr const char *Q_PreEtiquetaCaixa = R"SQL(
select pe.id_pre_etiqueta, pe.id_linha_producao, pe.amostra, pe.data_coleta_amostra, lp.codigo_empresa
  from trumo_pcp.pre_etiqueta pe
  join trumo_pcp.linha_producao lp on lp.id_linha_producao = pe.id_linha_producao
 where pe.id_pre_etiqueta = :id_pre_etiqueta
)SQL";

// The box's pre-label by the code an "Aplipack" controller reads.
inline constexpr const char *Q_PreEtiquetaAlfa = R"SQL(
select pe.id_pre_etiqueta, pe.id_linha_producao, pe.amostra, pe.data_coleta_amostra
  from trumo_pcp.pre_Etiqueta pe
 where pe.id_alfa = :vIdAlfanumerico
)SQL";

// The pre-label of the box number a serial line's label reader read.
inline constexpr const char *PreEtiquetaLeitor = R"SQL(
select id_pre_etiqueta, id_linha_producao, amostra, data_coleta_amostra
  from trumo_pcp.pre_Etiqueta
 where id_pre_etiqueta = cast(:id_pre_etiqueta as numeric)
)SQL";

} // namespace station::sql
