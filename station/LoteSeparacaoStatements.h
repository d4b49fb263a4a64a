#pragma once

// Statements of the separation-lot and sample step. Binds are cast so that the server never has
// to guess their type, whatever kind of value the caller binds.
namespace station::sql {

// Lot and sampling settings of the slaughter destination of an order's item of one product, with
// the item's planned quantity in kg. The sales order is the order's, else the item's (as in the
// product detail record).
inline constexpr const char *Q_DestinoOP = R"SQL(
select da.id_destino_abate,
       da.sigla,
       da.utiliza_separacao_lote,
       da.qtde_maxima_kg_lote,
       da.formatacao_lote,
       da.tempo_parada_lote,
       da.coleta_primeira_caixa_lote,
       da.coleta_aleatoria_caixa_lote,
       da.qtde_caixa_coleta_lote,
       da.coleta_ultima_caixa_lote,
       da.utiliza_coleta_lote,
       t.id_familia,
       case when i.tipo_unidade_medida = 'P' then i.quantidade_produzir
            else i.quantidade_produzir * p.peso_liquido
       end as quantidade_produzir,
       da.controle_lote_por_op
  from trumo_pcp.tabela_pcp t
  join trumo_pcp.item_tabela_pcp i on i.id_tabela_pcp = t.id_tabela_pcp
  join trumo_ven.produto p on p.sequencial_produto = i.sequencial_produto
  join trumo_ven.ordem_venda ov on ov.id_ordem_venda = coalesce(t.id_ordem_venda, i.id_ordem_venda)
  join trumo_pec.destino_abate da on da.id_destino_abate = ov.id_destino_abate
 where t.id_tabela_pcp = cast(:id_tabela_pcp as numeric)
   and i.sequencial_produto = cast(:sequencial_produto as numeric)
 order by i.id_item_tabela_pcp
)SQL";

// One lot: with id_lote_separacao 0 the newest lot of the product on that day, otherwise the lot
// with that identifier.
inline constexpr const char *Q_LoteSeparacao = R"SQL(
select ls.*
  from trumo_pcp.lote_separacao ls
 where ls.id_lote_separacao =
       case when cast(:id_lote_separacao as numeric) <> 0 then cast(:id_lote_separacao as numeric)
            else (select max(l.id_lote_separacao)
                    from trumo_pcp.lote_separacao l
                   where l.sequencial_produto = cast(:sequencial_produto as numeric)
                     and l.data_lote >= cast(:data_producao as date)
                     and l.data_lote < cast(:data_producao as date) + 1)
       end
)SQL";

// Samples already set aside in a lot.
inline constexpr const char *Q_PreEtiquetaQtdAmostra = R"SQL(
select count(*) as qtd_amostras
  from trumo_pcp.pre_etiqueta pe
 where pe.id_lote_separacao = cast(:id_lote_separacao as numeric)
   and pe.amostra = 'S'
)SQL";

inline constexpr const char *Q_InsereLoteSeparacao = R"SQL(
insert into trumo_pcp.lote_separacao
  (id_lote_separacao, codigo_empresa, data_lote, sequencial_produto, sequencia_lote,
   peso_limite_lote, peso_produzido, total_amostras, situacao)
values
  (cast(:id_lote_separacao as numeric), cast(:codigo_empresa as numeric),
   cast(:data_lote as timestamp(0)), cast(:sequencial_produto as numeric),
   cast(:sequencia_lote as numeric), cast(:peso_limite_lote as numeric),
   cast(:peso_produzido as numeric), cast(:total_amostras as numeric), :situacao)
)SQL";

// Weighed pre-labels that belong to a lot, of one product, pre-label and order (0: any), weighed
// on one production day (from its start hour to the next day's), whose order has a destination; with per-lot figures
// over the selected rows. Newest lot and newest label first.
inline constexpr const char *Q_PreEtiqueta = R"SQL(
select pe.*,
       ls.data_lote,
       sum(pe.peso_liquido) over lote as total_peso_liquido,
       max(pe.sequencia_etiqueta) over lote as ultima_sequencia,
       sum(pe.amostra_automatica) over lote as total_amostra_automatica,
       round(sum(pe.peso_liquido) over lote / count(*) over lote, 2) as media_peso_liquido,
       trumo_pcp.pkg_lote_separacao_etiqueta_lote(ls.data_lote, p.codigo_produto, ls.sequencia_lote,
                                                  da.formatacao_lote) as etiqueta_lote,
       case when pe.amostra = 'S' then 'Pesagem Selecionada para Amostra' end as descricao_amostra,
       da.qtde_maxima_kg_lote,
       da.qtde_caixa_coleta_lote,
       p.codigo_produto,
       p.descricao as descricao_produto,
       to_char(pe.data_criacao, 'HH24:MI') as hora_criacao,
       lpad(p.codigo_produto, 9, '0') || lpad(pe.id_pre_etiqueta::text, 10, '0') as etiqueta
  from trumo_pcp.pre_etiqueta pe
  join trumo_pcp.lote_separacao ls on ls.id_lote_separacao = pe.id_lote_separacao
  join trumo_ven.produto p on p.sequencial_produto = pe.sequencial_produto
  join trumo_pcp.tabela_pcp t on t.id_tabela_pcp = pe.id_tabela_pcp
  join trumo_pcp.item_tabela_pcp i on i.id_tabela_pcp = pe.id_tabela_pcp
                                  and i.sequencial_produto = pe.sequencial_produto
  join trumo_ven.ordem_venda ov on ov.id_ordem_venda = coalesce(t.id_ordem_venda, i.id_ordem_venda)
  join trumo_pec.destino_abate da on da.id_destino_abate = ov.id_destino_abate
 where (cast(:sequencial_produto as numeric) = 0
        or pe.sequencial_produto = cast(:sequencial_produto as numeric))
   and (cast(:id_pre_etiqueta as numeric) = 0
        or pe.id_pre_etiqueta = cast(:id_pre_etiqueta as numeric))
   and (cast(:id_tabela_pcp as numeric) = 0
        or pe.id_tabela_pcp = cast(:id_tabela_pcp as numeric))
   and pe.data_criacao >= cast(:data_producao as date)
                          + cast(coalesce(nullif(cast(:inicio_dia as text), ''), '00:00') as time)
   and pe.data_criacao < cast(:data_producao as date) + 1
                         + cast(coalesce(nullif(cast(:inicio_dia as text), ''), '00:00') as time)
window lote as (partition by pe.id_lote_separacao)
 order by ls.sequencia_lote desc, pe.sequencia_etiqueta desc
)SQL";

inline constexpr const char *Q_AlteraPreEtiqueta = R"SQL(
update trumo_pcp.pre_etiqueta
   set peso_liquido = cast(:peso_liquido as numeric),
       tara = cast(:tara as numeric),
       pecas = cast(:pecas as numeric),
       id_lote_separacao = cast(:id_lote_separacao as numeric),
       data_criacao = cast(:data_criacao as timestamp(0)),
       sequencia_etiqueta = cast(:sequencia_etiqueta as numeric),
       amostra = :amostra,
       amostra_automatica = cast(:amostra_automatica as numeric),
       user_separacao_amostra = :user_separacao_amostra,
       data_separacao_amostra = cast(:data_separacao_amostra as timestamp(0)),
       ultima_etiqueta_lote = cast(:ultima_etiqueta_lote as numeric),
       id_tabela_pcp = cast(:id_tabela_pcp as numeric)
 where id_pre_etiqueta = cast(:id_pre_etiqueta as numeric)
)SQL";

// Orders of a line programmed for a day with an item of the product for the destination, except
// orders whose last lot label of the product was printed; one row per entry of the order's hours
// history. RESTANTE is what the destination's lot weight leaves after the order's weighed boxes.
inline constexpr const char *Q_BuscaOPAtiva = R"SQL(
select op.id_tabela_pcp,
       op.op,
       op.descricao,
       op.prioridade,
       h.data_fechamento,
       h.usuario_fechamento,
       h.data_encerramento,
       op.situacao_op,
       op.quantidade_produzir,
       op.programado_op,
       op.qtde_maxima_kg_lote,
       op.peso_liquido,
       op.qtde_maxima_kg_lote - op.peso_liquido as restante
  from (select t.id_tabela_pcp,
               t.id_tabela_pcp || ' - ' || t.descricao as op,
               t.descricao,
               t.prioridade,
               t.situacao as situacao_op,
               case when i.tipo_unidade_medida = 'P' then i.quantidade_produzir
                    else i.quantidade_produzir * p.peso_liquido
               end as quantidade_produzir,
               i.quantidade_produzir as programado_op,
               da.qtde_maxima_kg_lote,
               coalesce((select sum(pe.peso_liquido)
                           from trumo_pcp.pre_etiqueta pe
                          where pe.id_tabela_pcp = t.id_tabela_pcp
                            and pe.sequencial_produto = i.sequencial_produto
                            and pe.id_lote_separacao is not null), 0) as peso_liquido,
               i.id_item_tabela_pcp
          from trumo_pcp.tabela_pcp t
          join trumo_pcp.item_tabela_pcp i on i.id_tabela_pcp = t.id_tabela_pcp
          join trumo_ven.produto p on p.sequencial_produto = i.sequencial_produto
          join trumo_ven.ordem_venda ov on ov.id_ordem_venda = coalesce(t.id_ordem_venda, i.id_ordem_venda)
          join trumo_pec.destino_abate da on da.id_destino_abate = ov.id_destino_abate
         where t.id_linha_producao = cast(:id_linha_producao as numeric)
           and t.data_programacao >= cast(:data_producao as date)
           and t.data_programacao < cast(:data_producao as date) + 1
           and i.sequencial_produto = cast(:sequencial_produto as numeric)
           and ov.id_destino_abate = cast(:id_destino_abate as numeric)
           and not exists (select 1
                             from trumo_pcp.pre_etiqueta u
                            where u.id_tabela_pcp = t.id_tabela_pcp
                              and u.sequencial_produto = i.sequencial_produto
                              and u.ultima_etiqueta_lote = 1)) op
  left join trumo_pcp.historico_horas_tabela_pcp h on h.id_tabela_pcp = op.id_tabela_pcp
 order by op.prioridade, op.id_tabela_pcp, op.id_item_tabela_pcp, h.id_historico_horas_tabela_pcp
)SQL";

// Statements the step runs on its auxiliary query.

// Produced weight of the lot the box joins, and whether the box is expected to fill it.
inline constexpr const char *Q_AtualizaLoteSeparacao = R"SQL(
update trumo_pcp.lote_separacao
   set peso_produzido = coalesce(peso_produzido, 0) + cast(:peso as numeric),
       situacao = :situacao
 where id_lote_separacao = cast(:id_lote_separacao as numeric)
)SQL";

inline constexpr const char *Q_FechaLoteSeparacao = R"SQL(
update trumo_pcp.lote_separacao
   set situacao = 'F'
 where id_lote_separacao = cast(:id_lote_separacao as numeric)
)SQL";

// Lot sequences restart every production day, counted over all products.
inline constexpr const char *Q_UltimaSequenciaLote = R"SQL(
select coalesce(max(ls.sequencia_lote), 0) as sequencia_lote
  from trumo_pcp.lote_separacao ls
 where ls.data_lote >= cast(:data_producao as date)
   and ls.data_lote < cast(:data_producao as date) + 1
)SQL";

} // namespace station::sql
