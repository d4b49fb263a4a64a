/*
 * Holds the SQL texts that take a box from its line and product code to an order item, then read
 * that item's details and finally close it. The default-order and priority queries find open
 * orders; Q_OrdemProducao turns order numbers already stored under key 9 of trumo.clausula_in into
 * candidate rows, so that list has to be filled first. The chosen order and item numbers then feed
 * Q_DetalhesProduto, and the item number feeds the tare, piece-control, situation and quantity
 * queries. Open means situacao 'A' and concluded means 'C'. Q_ConcluiItem is the one update here,
 * and its 'C' is what the selection queries filter out afterwards.
 */
#pragma once

// Statements of the order and product resolution of the reading thread. Numeric binds are cast
// so that the server never has to guess their type.
#include "LinhaProducaoStatements.h"

namespace station::sql {

// The box's line, only when it is active, automated, of a permitted company and open to the
// session's user; the same columns as the window's line list.
inline constexpr auto kQ_LinhaProducao
    = concatena(kColunasLinha, R"SQL( where lp.id_linha_producao = cast(:id_linha_producao as numeric)
   and lp.ativa = 1
   and lp.utiliza_esteira_automatizada = 1
   and lp.codigo_empresa in (select ep.codigo_empresa from trumo.empresas_permitidas ep)
   and exists (select 1
                 from trumo_pcp.usuario_linha_producao ulp
                where ulp.id_linha_producao = lp.id_linha_producao
                  and ulp.usuario = trim(upper(session_user)))
)SQL");
// The pointer refers to the characters inside kQ_LinhaProducao, so that constant must stay at
// namespace scope; as a local it would leave the pointer dangling. The joined text only parses
// while kColunasLinha ends in a from clause that names the line table lp, and the blank before
// "where" keeps the two parts from running together. If one condition fails, the query returns no
// row and does not say which one failed. The user match uppercases session_user, the login role,
// which SET ROLE does not change, so usuario has to be stored in upper case to be found.
inline constexpr const char *Q_LinhaProducao = kQ_LinhaProducao.data();

// First the company's default order, when it is open on this line with an open item of the
// product for the process (any process when 0) and passes the production-control rule; then
// every open order of the line scheduled for the day with such an item.
inline constexpr const char *Q_OrdemProducaoDefault = R"SQL(
select x.id_tabela_pcp,
       x.id_item_tabela_pcp,
       x.generica,
       x.id_linha_producao,
       x.data_etiqueta
  from (select 0 as grupo,
               lpad(t.id_tabela_pcp::text, 9, '0') as id_tabela_pcp,
               i.id_item_tabela_pcp,
               case when t.data_programacao is null then 1 else 0 end as generica,
               t.id_linha_producao,
               i.data_etiqueta,
               t.prioridade,
               i.prioridade_producao
          from trumo_pcp.parametros par
          join trumo_pcp.tabela_pcp t on t.id_tabela_pcp = par.id_tabela_pcp
          join trumo_pcp.item_tabela_pcp i on i.id_tabela_pcp = t.id_tabela_pcp
         where par.codigo_empresa = cast(:codigo_empresa as numeric)
           and t.id_linha_producao = cast(:id_linha_producao as numeric)
           and t.situacao = 'A'
           and i.sequencial_produto = (select p.sequencial_produto
                                         from trumo_ven.produto p
                                        where p.codigo_produto = :codigo_produto)
           and i.situacao = 'A'
           and (cast(:id_processo as numeric) = 0 or i.id_processo = cast(:id_processo as numeric))
           and (par.utiliza_controle_producao = 0
                or (par.utiliza_controle_producao = 1
                    and trumo_pcp.pkg_historico_horas_tabela_pcp_situacao_tabela_pcp(t.id_tabela_pcp) = 'Iniciada'
                    and trumo_pcp.pkg_historico_horas_tabela_pcp_situacao_historico(t.id_tabela_pcp) = 'S'))
        union all
        select 1,
               lpad(t.id_tabela_pcp::text, 9, '0'),
               i.id_item_tabela_pcp,
               case when t.data_programacao is null then 1 else 0 end,
               t.id_linha_producao,
               i.data_etiqueta,
               t.prioridade,
               i.prioridade_producao
          from trumo_pcp.tabela_pcp t
          join trumo_pcp.item_tabela_pcp i on i.id_tabela_pcp = t.id_tabela_pcp
         where t.id_linha_producao = cast(:id_linha_producao as numeric)
           and t.situacao = 'A'
           and t.data_programacao = cast(:data as date)
           and i.sequencial_produto = (select p.sequencial_produto
                                         from trumo_ven.produto p
                                        where p.codigo_produto = :codigo_produto)
           and i.situacao = 'A'
           and (cast(:id_processo as numeric) = 0 or i.id_processo = cast(:id_processo as numeric))
           and (coalesce((select par.utiliza_controle_producao
                            from trumo_pcp.parametros par
                           where par.codigo_empresa = t.codigo_empresa), 0) = 0
                or (trumo_pcp.pkg_historico_horas_tabela_pcp_situacao_tabela_pcp(t.id_tabela_pcp) = 'Iniciada'
                    and trumo_pcp.pkg_historico_horas_tabela_pcp_situacao_historico(t.id_tabela_pcp) in ('A', 'S')))) x
 order by x.grupo, x.prioridade, x.prioridade_producao
)SQL";

// The open orders of the line with an open item of the product for the process, visible in the
// current shift and passing the production-control rule, by priority.
inline constexpr const char *Q_Prioridade_OP = R"SQL(
select lpad(t.id_tabela_pcp::text, 9, '0') as id_tabela_pcp,
       t.prioridade,
       coalesce(i.data_etiqueta, current_date) as data_ordem,
       i.id_item_tabela_pcp,
       case when t.data_programacao is null then 1 else 0 end as generica,
       i.data_etiqueta,
       t.descricao
  from trumo_pcp.tabela_pcp t
  join trumo_pcp.item_tabela_pcp i on i.id_tabela_pcp = t.id_tabela_pcp
 where t.id_linha_producao = cast(:id_linha_producao as numeric)
   and t.situacao = 'A'
   and i.sequencial_produto = (select p.sequencial_produto
                                 from trumo_ven.produto p
                                where p.codigo_produto = :codigo_produto)
   and i.situacao = 'A'
   and (cast(:id_processo as numeric) = 0 or i.id_processo = cast(:id_processo as numeric))
   and coalesce(trumo_pcp.pkg_linha_producao_visualizaopturno(t.id_tabela_pcp, t.id_linha_producao, 'I'), 1) = 1
   and (coalesce((select par.utiliza_controle_producao
                    from trumo_pcp.parametros par
                   where par.codigo_empresa = t.codigo_empresa), 0) = 0
        or (trumo_pcp.pkg_historico_horas_tabela_pcp_situacao_tabela_pcp(t.id_tabela_pcp) = 'Iniciada'
            and trumo_pcp.pkg_historico_horas_tabela_pcp_situacao_historico(t.id_tabela_pcp) in ('A', 'S')))
 order by t.prioridade, i.prioridade_producao, data_ordem
)SQL";

// The candidate orders (IN-list key 9) with their items of the product that are not concluded;
// a line that does not let the operator choose keeps only the first row.
inline constexpr const char *Q_OrdemProducao = R"SQL(
select x.id_tabela_pcp,
       x.descricao,
       x.operacao,
       x.id_item_tabela_pcp,
       x.situacao,
       x.codigo_produto,
       x.prioridade_producao,
       x.id_tabela_pcp_item as id_tabela_pcp,
       x.codigo_almoxarifado,
       x.imprime_etiqueta_pallet,
       x.id_layout_etiqueta_pallet,
       x.quantidade_produzida_pallet,
       x.unidade_produzida_pallet,
       x.enderecar_automaticamente,
       x.id_endereco_almoxarifado,
       x.pallet_distinto,
       x.exige_etiqueta_interna
  from (select t.id_tabela_pcp,
               t.id_tabela_pcp || ' - ' || coalesce(t.descricao, '') as descricao,
               t.operacao,
               i.id_item_tabela_pcp,
               i.situacao,
               (select p.codigo_produto
                  from trumo_ven.produto p
                 where p.sequencial_produto = i.sequencial_produto) as codigo_produto,
               i.prioridade_producao,
               i.id_tabela_pcp as id_tabela_pcp_item,
               (select m.codigo_almoxarifado
                  from trumo_mat.material m
                 where m.sequencial_produto = i.sequencial_produto) as codigo_almoxarifado,
               i.imprime_etiqueta_pallet,
               i.id_layout_etiqueta_pallet,
               i.quantidade_produzida_pallet,
               case i.unidade_produzida_pallet when 'C' then 'Cx' else 'Kg' end as unidade_produzida_pallet,
               coalesce(i.enderecar_automaticamente, 0) as enderecar_automaticamente,
               i.id_endereco_almoxarifado,
               i.pallet_distinto,
               i.exige_etiqueta_interna,
               coalesce((select lp.permite_selecionar_op
                           from trumo_pcp.linha_producao lp
                          where lp.id_linha_producao = t.id_linha_producao), 0) as permite_selecionar_op,
               row_number() over (order by t.prioridade, i.prioridade_producao, t.id_tabela_pcp,
                                           i.id_item_tabela_pcp) as linha
          from trumo_pcp.tabela_pcp t
          left join trumo_pcp.item_tabela_pcp i
                 on i.id_tabela_pcp = t.id_tabela_pcp
                and i.situacao <> 'C'
                and i.sequencial_produto = (select p.sequencial_produto
                                              from trumo_ven.produto p
                                             where p.codigo_produto = :CODIGO_PRODUTO)
         where t.id_tabela_pcp in (select ci.numero from trumo.clausula_in ci where ci.chave = 9)
           and coalesce(trumo_pcp.pkg_linha_producao_visualizaopturno(t.id_tabela_pcp, t.id_linha_producao, 'I'), 1) = 1) x
 where x.permite_selecionar_op = 1
    or x.linha = 1
 order by x.linha
)SQL";

// The product, with the chosen item of the chosen order when it is one of the product's. Binds
// in this order: ordem_producao, id_item_tabela_pcp, codigo_produto, origem.
inline constexpr const char *Q_DetalhesProduto = R"SQL(
select p.sequencial_produto,
       p.codigo_produto,
       p.descricao,
       p.codigo_barra,
       p.id_embalagem,
       p.permite_peso_padrao,
       p.tipo_peso_padrao,
       p.valida_producao_peso_padrao,
       p.variacao_peso_padrao_minimo,
       p.variacao_peso_padrao_maximo,
       coalesce(p.quantidade_embalagem, 0) as quantidade_embalagem,
       coalesce(p.embalagem_individual, 0) as embalagem_individual,
       coalesce(p.embalagem_coletiva, 0) as embalagem_coletiva,
       p.especie_volume,
       p.tipo_classificacao,
       coalesce(p.peso_liquido, 0) as peso_liquido,
       coalesce(p.peso_bruto, 0) as peso_bruto,
       p.utiliza_gancheira,
       p.tara_gancheira,
       p.tara_carretilha,
       m.id_layout_exp,
       l.origem,
       i.id_tabela_pcp,
       i.id_item_tabela_pcp,
       coalesce(op.id_ordem_venda, i.id_ordem_venda) as id_ordem_venda,
       i.data_producao,
       op.operacao,
       coalesce(i.qtd_minima_pecas, 0) as qtd_minima_pecas,
       coalesce(i.qtd_maxima_pecas, 0) as qtd_maxima_pecas,
       i.quantidade_produzir * (1 + coalesce(i.tolerancia, 0) / 100) as quantidade_produzir,
       coalesce(i.dias_validade, p.dias_validade) as dias_validade,
       coalesce(i.tipo_unidade_medida, 'U') as tipo_unidade_medida,
       coalesce(i.limite_minimo_peso, 0) as limite_minimo_peso,
       coalesce(i.limite_maximo_peso, 0) as limite_maximo_peso,
       pl.numero_lote,
       pl.operacao as operacao_lote,
       i.id_parametro_lote,
       coalesce(i.tara_ordem_producao, 0) as tara_ordem_producao,
       i.tara_embalagem as tara_embalagem_ordem,
       coalesce(i.id_idioma, le.id_idioma) as id_idioma,
       case when coalesce(p.calcula_validade_sobre, 'E') = 'E'
            then i.data_etiqueta + make_interval(days => coalesce(i.dias_validade, p.dias_validade)::integer)
            else i.data_abate + make_interval(days => coalesce(i.dias_validade, p.dias_validade)::integer)
       end as data_validade,
       i.data_etiqueta,
       coalesce(i.imprime_validade, 1) as imprime_validade,
       i.data_abate,
       i.dias_congelamento,
       i.sexo,
       case when coalesce(p.peso_bruto, 0) = 0 then 0
            when l.origem = 'T' then p.peso_bruto * 0.10
            when i.id_item_tabela_pcp is not null
              then coalesce(i.limite_minimo_peso,
                            p.peso_bruto - p.peso_bruto * coalesce(i.percentual_variacao_embalagem, 0) / 100)
            else p.peso_bruto * 0.30
       end as limite_peso,
       le.ativo,
       coalesce(op.lote_abate_etiqueta, 0) as lote_abate_etiqueta,
       case when op.operacao = 'P'
                 and (coalesce(p.exige_etiqueta_interna, 0) = 1
                      or coalesce(da.exige_etiqueta_interna, 0) = 1)
            then 1 else 0
       end as exige_etiqueta_interna
  from trumo_ven.produto p
  left join trumo_ven.linha_produto l on l.id_linha_produto = p.id_linha_produto
  left join trumo_mat.material m on m.sequencial_produto = p.sequencial_produto
  left join trumo_ven.layout_exp le on le.id_layout_exp = m.id_layout_exp
  left join (trumo_pcp.item_tabela_pcp i
             join trumo_pcp.tabela_pcp op on op.id_tabela_pcp = i.id_tabela_pcp)
         on i.sequencial_produto = p.sequencial_produto
        and i.id_tabela_pcp = cast(:ordem_producao as numeric)
        and i.id_item_tabela_pcp = cast(:id_item_tabela_pcp as numeric)
  left join trumo_pcp.parametro_lote pl on pl.id_parametro_lote = i.id_parametro_lote
  left join trumo_ven.ordem_venda ov on ov.id_ordem_venda = coalesce(op.id_ordem_venda, i.id_ordem_venda)
  left join trumo_pec.destino_abate da on da.id_destino_abate = ov.id_destino_abate
 where p.codigo_produto = :codigo_produto
   and coalesce(op.origem, l.origem) = :origem
)SQL";

// The item's situation as it is now: it may have been concluded since the orders were chosen.
inline constexpr const char *Q_SituacaoItem = R"SQL(
select i.situacao,
       i.quantidade_produzida,
       i.id_processo
  from trumo_pcp.item_tabela_pcp i
  join trumo_ven.produto p on p.sequencial_produto = i.sequencial_produto
 where i.id_item_tabela_pcp = cast(:id_item_tabela_pcp as numeric)
)SQL";

// Packaging and tares of the product and of the order item; :p_qtd_pc is the box's pieces.
inline constexpr const char *Q_Tara = R"SQL(
select coalesce(e.utiliza_embalagem_plastica, 0) as utiliza_embalagem_plastica,
       coalesce(e.peso_embalagem_plastica, 0) as peso_embalagem_plastica,
       coalesce(nullif(i.tara_ordem_producao, 0), e.peso_embalagem, 0) as peso_embalagem,
       p.quantidade_embalagem,
       p.embalagem_individual,
       p.embalagem_coletiva,
       coalesce(i.tara_embalagem, 0) + coalesce(i.tara_ordem_producao, 0) as tara_embalagem_prg,
       coalesce(i.tara_embalagem,
                trumo_ven.peso_bruto_produto(p.sequencial_produto, 0, cast(:p_qtd_pc as numeric), 1,
                                             i.tara_ordem_producao)
                - coalesce(nullif(i.tara_ordem_producao, 0), e.peso_embalagem, 0)) as tara_embalagem,
       trumo_ven.peso_bruto_produto(p.sequencial_produto, 0, cast(:p_qtd_pc as numeric), 1, 0) as tara_total
  from trumo_ven.produto p
  left join trumo_ven.embalagem e on e.id_embalagem = p.id_embalagem
  left join trumo_pcp.item_tabela_pcp i on i.sequencial_produto = p.sequencial_produto
                                       and i.id_item_tabela_pcp = cast(:ID_ITEM_TABELA_PCP as numeric)
 where p.codigo_produto = :codigo_produto
)SQL";

// Piece control of an order without a sales order: the first domestic-market destination.
inline constexpr const char *Q_DestinoMercadoInterno = R"SQL(
select da.utiliza_controle_peca
  from trumo_pec.destino_abate da
 where da.mercado_interno = 1
   and da.tipo_destino = 'D'
 order by da.id_destino_abate
)SQL";

// Piece control of the slaughter destination of a sales order.
inline constexpr const char *Q_DestinoOrdemVenda = R"SQL(
select da.utiliza_controle_peca
  from trumo_ven.ordem_venda ov
  join trumo_pec.destino_abate da on da.id_destino_abate = ov.id_destino_abate
 where ov.id_ordem_venda = cast(:ID_ORDEM_VENDA as numeric)
)SQL";

// Pieces still available to the item's product from the heads that entered its order item
// (counting rule documented with trumo_pcp.entrada_peca_item_pcp).
inline constexpr const char *Q_ValidarEtiqueta = R"SQL(
select i.id_item_tabela_pcp,
       x.quantidade_pc_entrada,
       x.quantidade_pc_produzida,
       round(x.quantidade_pc_entrada - x.quantidade_pc_produzida, 2) as quantidade_pc_restante
  from trumo_pcp.item_tabela_pcp i
  join trumo_ven.produto p on p.codigo_produto = :CODIGO_PRODUTO
  cross join lateral (
        select coalesce((select sum(e.quantidade_cabecas)
                           from trumo_pcp.entrada_peca_item_pcp e
                          where e.id_item_tabela_pcp = i.id_item_tabela_pcp
                            and e.estorno = 0), 0)
               * coalesce(i.fator_rastreabilidade, 1) as quantidade_pc_entrada,
               coalesce((select sum(le.quantidade * c.fator)
                           from trumo_pcp.lote_entrada le
                           join (select g.sequencial_produto, 1::numeric as fator
                                   from trumo_ven.produto g
                                  where g.sequencial_produto = p.sequencial_produto
                                     or g.id_grupo_peca = p.id_grupo_peca
                                 union all
                                 select cp.sequencial_produto, cp.quantidade_pecas
                                   from trumo_ven.composicao_produto cp
                                  where cp.sequencial_produto_componente = p.sequencial_produto) c
                             on c.sequencial_produto = le.sequencial_produto
                          where le.id_tabela_pcp = i.id_tabela_pcp
                            and le.producao = 1
                            and le.estorno = 0), 0) as quantidade_pc_produzida) x
 where i.id_item_tabela_pcp = cast(:ID_ITEM_TABELA_PCP as numeric)
)SQL";

// Produced quantity of an item: the summed weight of its production entries (kg items) or
// their number (U items), with the quantity the item plans. The host keeps both totals as the
// entries are written (trumo_pcp.pkg_item_tabela_pcp_quantidade_produzida).
inline constexpr const char *Q_QuantidadeProduzidaPeso = R"SQL(
select coalesce(i.quantidade_produzir, 0) as quantidade_produzir,
       trumo_pcp.pkg_item_tabela_pcp_quantidade_produzida(i.id_item_tabela_pcp, 'P') as quantidade_produzida
  from trumo_pcp.item_tabela_pcp i
  join trumo_ven.produto p on p.sequencial_produto = i.sequencial_produto
 where i.id_item_tabela_pcp = cast(:id_item_tabela_pcp as numeric)
   and p.codigo_produto = :codigo_produto
)SQL";

// Differs from the weight query only in passing 'U' instead of 'P', and returns the same two
// columns, so a caller can read either result the same way. The planned quantity comes without the
// tolerance that Q_DetalhesProduto adds: with a numeric tolerance of 5, a plan of 1000 is 1050
// there and still 1000 here. A missing plan reads as 0, which makes it indistinguishable from a
// plan of zero, while quantidade_produzida is passed on exactly as the function returns it. An
// item that does not belong to the given product code gives no row at all, not a row of zeros.
inline constexpr const char *Q_QuantidadeProduzidaUnidade = R"SQL(
select coalesce(i.quantidade_produzir, 0) as quantidade_produzir,
       trumo_pcp.pkg_item_tabela_pcp_quantidade_produzida(i.id_item_tabela_pcp, 'U') as quantidade_produzida
  from trumo_pcp.item_tabela_pcp i
  join trumo_ven.produto p on p.sequencial_produto = i.sequencial_produto
 where i.id_item_tabela_pcp = cast(:id_item_tabela_pcp as numeric)
   and p.codigo_produto = :codigo_produto
)SQL";

// Takes the product's sequencial_produto, not the codigo_produto that the quantity queries use; if
// item and product do not match, or either bind is null, no row changes and no error is raised.
// The statement tests neither the quantity produced nor the current situation, so the decision to
// conclude has to be made before it runs. Running it again on a concluded item still counts one
// affected row, so that count does not tell a new conclusion from a repeated one. Only the item is
// written: the order's own situacao keeps its value, and other items of the order stay selectable.
inline constexpr const char *Q_ConcluiItem = R"SQL(
update trumo_pcp.item_tabela_pcp
   set situacao = 'C'
 where id_item_tabela_pcp = cast(:id_item_tabela_pcp as numeric)
   and sequencial_produto = cast(:sequencial_produto as numeric)
)SQL";

// Reads the net weight from the product alone, with no order, item or origin condition, so it also
// answers for a product that has no open order, where Q_DetalhesProduto additionally needs a
// matching origin. The weight is not coalesced as it is there: an unknown code gives no row, while
// a product without a weight gives one row holding null, and the reader has to cover both cases to
// arrive at 0. PostgreSQL folds the unquoted upper-case names to lower case, so this is the same
// trumo_ven.produto table as in the other statements.
inline constexpr const char *Q_PesoPadrao = R"SQL(
SELECT PESO_LIQUIDO FROM TRUMO_VEN.PRODUTO WHERE CODIGO_PRODUTO = :CODIGO_PRODUTO
)SQL";

} // namespace station::sql
