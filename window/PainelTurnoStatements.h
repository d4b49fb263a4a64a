#pragma once

// Statements of the shift panel: the day's station records of a line (0: every line), chosen as
// the window's grid chooses them, so that the panel's figures add up to the grid's rows.
namespace station::sql {

// Both statements read the records after :desde (the panel's last refresh of the same line and
// day: records are only ever added, so a refresh reads what came since); the weights stop at
// :ate, the newest record the first statement saw, so that both count the same records.

// The records by hour, by the start of their message and by whether they registered a box. The
// code a message carries depends only on its first ten characters (trimmed) and on whether it
// contains "ERROR" at all, so the grouping keeps what the grid's colouring rule needs and the
// rule itself stays in one place (CodigosErro.h). The pre-label is looked up only for the rare
// record not made by the station, which the grid lists when its pre-label is not on file.
inline constexpr const char *Q_TurnoRegistros = R"SQL(
select cast(extract(hour from pa.data_criacao) as integer) as hora,
       left(btrim(pa.mensagem_erro, E' \t\n\r\f\v'), 10) as inicio_mensagem,
       case when strpos(pa.mensagem_erro, 'ERROR') > 0 then 1 else 0 end as contem_erro,
       case when pa.id_lote_entrada is not null then 1 else 0 end as registrada,
       count(*) as registros,
       max(pa.data_criacao) as ultimo,
       max(pa.id_producao_automatica) as ultimo_id
  from trumo_pcp.producao_automatica pa
 where pa.id_producao_automatica > cast(:desde as numeric)
   and pa.data_criacao >= cast(:data_criacao as date)
   and pa.data_criacao < cast(:data_criacao as date) + 1
   and (cast(:id_linha_producao as numeric) = 0
        or coalesce(pa.id_linha_producao, 0) = cast(:id_linha_producao as numeric))
   and (pa.origem_automatica = 1
        or not exists (select 1 from trumo_pcp.pre_etiqueta pe where pe.id_pre_etiqueta = pa.id_pre_etiqueta))
 group by 1, 2, 3, 4
)SQL";

// The net weights of the boxes registered that day, by order item (0: none) and product, each
// weight once with its number of boxes: the panel's figures and histogram come from these few
// rows rather than from a statement each. A box registered with its product's standard weight
// counts with the weight it had (peso_padrao_real). One registered record per pre-label (the
// table's unique index) means one record per stock entry. Each entry is looked up by its key, so
// the cost follows the day's boxes, never the size of the stock-entry table.
inline constexpr const char *Q_TurnoPesos = R"SQL(
select coalesce(le.id_item_tabela_pcp, 0) as id_item_tabela_pcp,
       le.sequencial_produto,
       coalesce(le.peso_padrao_real, le.peso) as peso_liquido,
       count(*) as caixas
  from trumo_pcp.producao_automatica pa
 cross join lateral (select le.id_item_tabela_pcp, le.sequencial_produto, le.peso, le.peso_padrao_real
                       from trumo_pcp.lote_entrada le
                      where le.id_lote_entrada = pa.id_lote_entrada
                      limit 1) le
 where pa.id_producao_automatica > cast(:desde as numeric)
   and pa.id_producao_automatica <= cast(:ate as numeric)
   and pa.data_criacao >= cast(:data_criacao as date)
   and pa.data_criacao < cast(:data_criacao as date) + 1
   and (cast(:id_linha_producao as numeric) = 0
        or coalesce(pa.id_linha_producao, 0) = cast(:id_linha_producao as numeric))
   and pa.origem_automatica = 1
   and pa.id_lote_entrada is not null
   and le.peso is not null
 group by 1, 2, 3
)SQL";

// An item's product and order, the product's standard net weight and the net weight limits the
// station applies to the item: the standard-weight band for a product registered with its
// standard weight; else the item's limits, or 0.7 and 1.7 times the product's gross weight when
// the item has none.
inline constexpr const char *Q_TurnoItem = R"SQL(
select p.codigo_produto,
       p.descricao,
       i.id_tabela_pcp,
       nullif(coalesce(p.peso_liquido, 0), 0) as peso_padrao,
       case when p.permite_peso_padrao = 1 and p.tipo_peso_padrao = 'V'
            then coalesce(p.peso_liquido, 0) - coalesce(p.variacao_peso_padrao_minimo, 0)
            when coalesce(i.limite_minimo_peso, 0) > 0 then i.limite_minimo_peso
            else 0.7 * coalesce(p.peso_bruto, 0) end as peso_minimo,
       case when p.permite_peso_padrao = 1 and p.tipo_peso_padrao = 'V'
            then coalesce(p.peso_liquido, 0) + coalesce(p.variacao_peso_padrao_maximo, 0)
            when coalesce(i.limite_maximo_peso, 0) > 0 then i.limite_maximo_peso
            else 1.7 * coalesce(p.peso_bruto, 0) end as peso_maximo
  from trumo_ven.produto p
  left join trumo_pcp.item_tabela_pcp i on i.id_item_tabela_pcp = cast(:id_item_tabela_pcp as numeric)
 where p.sequencial_produto = cast(:sequencial_produto as numeric)
)SQL";

} // namespace station::sql
