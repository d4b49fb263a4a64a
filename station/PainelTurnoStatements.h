#pragma once

// Statements of the shift panel: the day's station records of a line (0: every line), chosen as
// the window's grid chooses them, so that the panel's figures add up to the grid's rows.
namespace station::sql {

// The records by hour, by the start of their message and by whether they registered a box. The
// code a message carries depends only on its first ten characters (trimmed) and on whether it
// contains "ERROR" at all, so the grouping keeps what the grid's colouring rule needs and the
// rule itself stays in one place (CodigosErro.h).
inline constexpr const char *Q_TurnoRegistros = R"SQL(
select cast(extract(hour from pa.data_criacao) as integer) as hora,
       left(btrim(pa.mensagem_erro, E' \t\n\r\f\v'), 10) as inicio_mensagem,
       case when strpos(pa.mensagem_erro, 'ERROR') > 0 then 1 else 0 end as contem_erro,
       case when pa.id_lote_entrada is not null then 1 else 0 end as registrada,
       count(*) as registros,
       max(pa.data_criacao) as ultimo
  from trumo_pcp.producao_automatica pa
  left join trumo_pcp.pre_etiqueta pe on pe.id_pre_etiqueta = pa.id_pre_etiqueta
 where pa.data_criacao >= cast(:data_criacao as date)
   and pa.data_criacao < cast(:data_criacao as date) + 1
   and (cast(:id_linha_producao as numeric) = 0
        or coalesce(pa.id_linha_producao, 0) = cast(:id_linha_producao as numeric))
   and (pa.origem_automatica = 1 or pe.id_pre_etiqueta is null)
 group by 1, 2, 3, 4
)SQL";

// The boxes registered that day, each stock entry once however many records name it. Their net weight is the one weighed: a box
// registered with its product's standard weight keeps the real one in peso_padrao_real.
#define TRUMO_CAIXAS_DO_TURNO                                                                        \
    "select coalesce(le.peso_padrao_real, le.peso) as peso_liquido,\n"                               \
    "       coalesce(le.id_item_tabela_pcp, 0) as id_item_tabela_pcp,\n"                             \
    "       le.sequencial_produto\n"                                                                 \
    "  from trumo_pcp.lote_entrada le\n"                                                             \
    " where le.id_lote_entrada in (\n"                                                               \
    "         select pa.id_lote_entrada\n"                                                           \
    "           from trumo_pcp.producao_automatica pa\n"                                             \
    "           join trumo_pcp.pre_etiqueta pe on pe.id_pre_etiqueta = pa.id_pre_etiqueta\n"         \
    "          where pa.data_criacao >= cast(:data_criacao as date)\n"                               \
    "            and pa.data_criacao < cast(:data_criacao as date) + 1\n"                            \
    "            and (cast(:id_linha_producao as numeric) = 0\n"                                     \
    "                 or coalesce(pa.id_linha_producao, 0) = cast(:id_linha_producao as numeric))\n" \
    "            and pa.origem_automatica = 1\n"                                                     \
    "            and pa.id_lote_entrada is not null)\n"                                              \
    "   and le.peso is not null\n"

// The day's registered boxes by order item and product, the most frequent first: their weight
// figures, the product's standard net weight and the net weight limits the station applies to
// the item (the standard-weight band for a product registered with its standard weight; else the
// item's limits, or 0.7 and 1.7 times the product's gross weight when the item has none).
inline constexpr const char *Q_TurnoItens = "with caixas as (\n" TRUMO_CAIXAS_DO_TURNO R"SQL()
select c.id_item_tabela_pcp,
       c.sequencial_produto,
       p.codigo_produto,
       p.descricao,
       i.id_tabela_pcp,
       count(*) as caixas,
       avg(c.peso_liquido) as media,
       coalesce(stddev_samp(c.peso_liquido), 0) as desvio,
       min(c.peso_liquido) as menor,
       max(c.peso_liquido) as maior,
       sum(c.peso_liquido) as total,
       nullif(coalesce(p.peso_liquido, 0), 0) as peso_padrao,
       case when coalesce(p.peso_liquido, 0) > 0
            then sum(greatest(c.peso_liquido - p.peso_liquido, 0)) end as sobrepeso,
       case when p.permite_peso_padrao = 1 and p.tipo_peso_padrao = 'V'
            then coalesce(p.peso_liquido, 0) - coalesce(p.variacao_peso_padrao_minimo, 0)
            when coalesce(i.limite_minimo_peso, 0) > 0 then i.limite_minimo_peso
            else 0.7 * coalesce(p.peso_bruto, 0) end as peso_minimo,
       case when p.permite_peso_padrao = 1 and p.tipo_peso_padrao = 'V'
            then coalesce(p.peso_liquido, 0) + coalesce(p.variacao_peso_padrao_maximo, 0)
            when coalesce(i.limite_maximo_peso, 0) > 0 then i.limite_maximo_peso
            else 1.7 * coalesce(p.peso_bruto, 0) end as peso_maximo
  from caixas c
  join trumo_ven.produto p on p.sequencial_produto = c.sequencial_produto
  left join trumo_pcp.item_tabela_pcp i on i.id_item_tabela_pcp = c.id_item_tabela_pcp
 group by c.id_item_tabela_pcp, c.sequencial_produto, p.codigo_produto, p.descricao, i.id_tabela_pcp,
          p.peso_liquido, p.peso_bruto, p.permite_peso_padrao, p.tipo_peso_padrao,
          p.variacao_peso_padrao_minimo, p.variacao_peso_padrao_maximo, i.limite_minimo_peso,
          i.limite_maximo_peso
 order by count(*) desc, p.codigo_produto, c.id_item_tabela_pcp
)SQL";

// The net weights of one item's boxes in :faixas equal bins from :menor to :maior (bin 1 the
// first; a weight equal to :maior falls in bin :faixas + 1, which the caller never lets happen).
inline constexpr const char *Q_TurnoHistograma = "with caixas as (\n" TRUMO_CAIXAS_DO_TURNO R"SQL()
select width_bucket(c.peso_liquido, cast(:menor as numeric), cast(:maior as numeric),
                    cast(:faixas as integer)) as faixa,
       count(*) as caixas
  from caixas c
 where c.id_item_tabela_pcp = cast(:id_item_tabela_pcp as numeric)
   and c.sequencial_produto = cast(:sequencial_produto as numeric)
 group by 1
 order by 1
)SQL";

#undef TRUMO_CAIXAS_DO_TURNO

} // namespace station::sql
