#pragma once

// The production line's columns that the window's line list and the reading thread's line lookup
// share, and the compile-time join of statement texts.
#include <array>
#include <cstddef>

namespace station::sql {

// Two statement texts made one at compile time, for texts that share a part.
template <std::size_t N, std::size_t M>
constexpr std::array<char, N + M - 1> concatena(const char (&a)[N], const char (&b)[M])
{
    std::array<char, N + M - 1> r {};
    for (std::size_t i = 0; i + 1 < N; ++i)
        r[i] = a[i];
    for (std::size_t i = 0; i < M; ++i)
        r[N - 1 + i] = b[i];
    return r;
}

// A production line's columns as the station reads them: the window's line list and the reading
// thread's line have the same.
inline constexpr char kColunasLinha[] = R"SQL(
select lp.id_linha_producao,
       lp.codigo_empresa,
       lp.descricao,
       lp.codigo_almoxarifado_producao,
       lp.fornecedor_esteira_automat,
       lp.utiliza_esteira_automatizada,
       lp.id_layout_pre_etq_produto,
       lp.id_layout_pre_etq_quantidade,
       lp.tipo_processo,
       lp.codigo_fabrica,
       lp.desativar_controle_pc_produz,
       lp.permite_selecionar_op,
       lp.lote_abate_etiqueta_op_destino,
       lp.informar_qtde_pecas,
       lp.possui_etapas_producao,
       lp.localiza_op_said_prod_codbarra,
       lp.identifica_produto_produzir,
       lp.permite_alt_dt_impres_sd_prd,
       lp.id_layout_etq_entrada_desossa,
       lp.id_layout_pre_etq_erro,
       lp.imprime_etiqueta_erro,
       lp.timeout_pesagem,
       lp.host_automatizacao,
       lp.port_automatizacao
  from trumo_pcp.linha_producao lp
)SQL";

} // namespace station::sql
