#pragma once

// Statements of the separation-lot and sample step.
namespace station::sql {

inline constexpr const char *Q_DestinoOP = R"SQL()SQL";
inline constexpr const char *Q_LoteSeparacao = R"SQL()SQL";
inline constexpr const char *Q_PreEtiquetaQtdAmostra = R"SQL()SQL";
inline constexpr const char *Q_InsereLoteSeparacao = R"SQL()SQL";
inline constexpr const char *Q_PreEtiqueta = R"SQL()SQL";
inline constexpr const char *Q_AlteraPreEtiqueta = R"SQL()SQL";
inline constexpr const char *Q_BuscaOPAtiva = R"SQL()SQL";

} // namespace station::sql
