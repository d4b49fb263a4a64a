/*
 * Holds the SQL that records a box, as constants that ConsultasRegistro loads into its queries.
 * Both inserts take their key as a bind, so a sequence value has to be fetched before each one.
 * The station record also carries id_lote_entrada, which ties it to the stock entry. The savepoint
 * pair works only inside an open transaction.
 */
#pragma once

// Statements that register a box: its stock entry and its station record.
namespace station::sql {

// The literals fix some columns for each entry: producao is 1, while liberado, estorno and
// segunda_via are 0. nullif turns a bound 0 into null, so id_processo 0 is stored as no process
// and 7 stays 7.
inline constexpr const char *Q_InsereLoteEntrada = R"SQL(
insert into trumo_pcp.lote_entrada
  (id_lote_entrada, numero_caixa, data_producao, sequencial_produto, peso, tipo_movimento,
   especie_movimento, data_validade, quantidade, tipo_embalagem, tara_total, estorno, segunda_via,
   reprocessamento, reimpressao, producao, liberado, codigo_almoxarifado, tara_embalagem,
   tara_caixa, data_etiqueta, usuario_criacao, id_idioma, data_impressa, sexo, origem,
   nome_terminal, id_tabela_pcp, id_item_tabela_pcp, id_parametro_lote, id_linha_producao,
   codigo_sif, utiliza_processo_producao, peso_recipiente, qtde_vara, tara_total_vara,
   id_ordem_venda, data_abate, peso_padrao_real, id_processo)
values
  (:id_lote_entrada, :numero_caixa, :data_producao, :sequencial_produto, :peso, :tipo_movimento,
   :especie_movimento, :data_validade, :quantidade, :tipo_embalagem, :tara_total, 0, 0,
   :reprocessamento, :reimpressao, 1, 0, :codigo_almoxarifado, :tara_embalagem,
   :tara_caixa, :data_etiqueta, upper(session_user), :id_idioma, :data_impressa, :sexo, :origem,
   :nome_terminal, :id_tabela_pcp, :id_item_tabela_pcp, :id_parametro_lote, :id_linha_producao,
   :codigo_sif, 0, 0, 0, 0,
   :id_ordem_venda, :data_abate, nullif(:peso_padrao_real, 0), nullif(:id_processo, 0))
)SQL";

// The database server supplies the creation time, rounded to whole seconds, and the user, which is
// the session's login in upper case.
inline constexpr const char *Q_InsereProducao_Automatica = R"SQL(
insert into trumo_pcp.producao_automatica
  (id_producao_automatica, id_linha_producao, id_pre_etiqueta, id_lote_entrada, data_producao,
   data_criacao, usuario_criacao, string_plc, mensagem_erro, id_tabela_pcp)
values
  (:id_producao_automatica, :id_linha_producao, :id_pre_etiqueta, :id_lote_entrada, :data_producao,
   localtimestamp(0), upper(session_user), :string_plc, :mensagem_erro, :id_tabela_pcp)
)SQL";

// Whether a stock entry reached the database (a session lost in its commit leaves that unknown).
inline constexpr const char *EntradaGravada
    = "select count(*) as gravadas from trumo_pcp.lote_entrada where id_lote_entrada = :id_lote_entrada";

// A sequence value is not given back on rollback, so an abandoned box leaves a gap in the ids.
inline constexpr const char *SqLoteEntrada = " select nextval('trumo_pcp.sq_lote_entrada') id_lote_entrada from dual";
inline constexpr const char *SqProducaoAutomatica
    = " select nextval('trumo_pcp.sq_producao_automatica') id_producao_automatica from dual";

// A box label that cannot be prepared must not take the box's registration with it.
inline constexpr const char *PontoEtiqueta = "savepoint etiqueta_caixa";
// Undoes only what ran after the savepoint; the box's earlier inserts stay in the transaction,
// still to be committed.
inline constexpr const char *VoltaAoPontoEtiqueta = "rollback to savepoint etiqueta_caixa";

} // namespace station::sql
