#pragma once

// Statements of the label units. Binds are written :name; numeric binds are cast so that the
// server never has to guess their type.
namespace labels::sql {

// The workstation's label printer resolution (1 203 dpi, 2 300 dpi, 3 600 dpi).
inline constexpr const char *ResolucaoImpressora = R"SQL(
select pb.resolucao_impressora_zebra
  from trumo_pcp.parametro_balanca pb
 where pb.codigo_empresa = cast(:codigo_empresa as numeric)
   and pb.estacao = :estacao
)SQL";

// A layout of the new kind: its data query and its ZPL per resolution.
inline constexpr const char *LayoutZPL = R"SQL(
select L.SQL, L.LAYOUT_ETIQUETA, L.LAYOUT_ETIQUETA_300dpi, L.LAYOUT_ETIQUETA_600dpi
  from TRUMO_VEN.LAYOUT_EXP L
 where L.ID_LAYOUT_EXP = cast(:ID_LAYOUT_EXP as numeric)
   AND L.NOVO_LAYOUT = 1
)SQL";

// The layout of a label job, either kind.
inline constexpr const char *LayoutEtiqueta = R"SQL(
select L.ID_LAYOUT_EXP, L.DESCRICAO, L.PREFIXO, L.EXTENSAO, L.TIPO, L.ID_IDIOMA, L.SQL, L.ATIVO,
       coalesce(L.NOVO_LAYOUT, 0) NOVO_LAYOUT
  from TRUMO_VEN.LAYOUT_EXP L
 where L.ID_LAYOUT_EXP = cast(:ID_LAYOUT as numeric)
)SQL";

// The fields of an export layout, record by record.
inline constexpr const char *CamposLayout = R"SQL(
select r.ordem ordem_registro, l.ID_LAYOUT_EXP_CAMPO, l.ID_LAYOUT_EXP_REGISTRO, l.ORDEM, l.TIPO,
       l.FORMATO, l.TAMANHO, l.CONTEUDO, l.NOME, l.ELIMINA_ESPACO_VAZIO, r.FIXO
  from TRUMO_VEN.LAYOUT_EXP_CAMPO l
  join trumo_ven.layout_exp_registro r on r.id_layout_exp_registro = l.id_layout_exp_registro
 where r.id_layout_exp = cast(:id_layout_exp as numeric)
 order by r.ordem, l.ordem
)SQL";

// The layout of the product's order item in the box's order: the item's reprocess layout when
// :layout_reprocesso is 'S', else its own layout, with that layout's active flag.
inline constexpr const char *Q_Layout_Ordem = R"SQL(
select case when :layout_reprocesso = 'S' then i.id_layout_exp_reprocesso else i.id_layout_exp end as id_layout_exp,
       i.id_idioma,
       i.id_layout_exp_reprocesso,
       le.ativo
  from trumo_pcp.item_tabela_pcp i
  join trumo_ven.produto p on p.sequencial_produto = i.sequencial_produto
  left join trumo_ven.layout_exp le
         on le.id_layout_exp = case when :layout_reprocesso = 'S' then i.id_layout_exp_reprocesso
                                    else i.id_layout_exp end
 where p.codigo_produto = :codigo_produto
   and i.id_tabela_pcp = cast(:id_tabela_pcp as numeric)
 order by i.id_item_tabela_pcp
)SQL";

// The layout of the product's stock material.
inline constexpr const char *Q_Layout = R"SQL(
select le.id_layout_exp, le.id_idioma, le.ativo
  from trumo_ven.produto p
  join trumo_mat.material m on m.sequencial_produto = p.sequencial_produto
  join trumo_ven.layout_exp le on le.id_layout_exp = m.id_layout_exp
 where p.codigo_produto = :CODIGO_PRODUTO
)SQL";

// A registered box for its label: its stock entry, with what the cycle had in hand when it
// printed (the product's code, whether its packaging adds the box's tare to the gross weight, the
// line's factory code and process, the separation lot's number, the company's choice of reprocess
// layouts).
#define TRUMO_SQL_CAIXA_REGISTRADA                                                                                     \
    "\n"                                                                                                               \
    "select le.id_lote_entrada, le.numero_caixa, le.sequencial_produto, p.codigo_produto, le.peso, le.quantidade,\n"   \
    "       le.tara_embalagem, le.tara_caixa, coalesce(e.utiliza_embalagem_plastica, 0) as "                           \
    "utiliza_embalagem_plastica,\n"                                                                                    \
    "       le.data_producao, le.data_impressa, le.data_validade, le.data_abate, le.origem, le.id_idioma,\n"           \
    "       le.id_tabela_pcp, le.id_item_tabela_pcp, le.id_linha_producao, lp.codigo_fabrica, lp.tipo_processo,\n"     \
    "       pl.numero_lote, pp.informar_layout_reprocesso\n"                                                           \
    "  from trumo_pcp.lote_entrada le\n"                                                                               \
    "  join trumo_ven.produto p on p.sequencial_produto = le.sequencial_produto\n"                                     \
    "  left join trumo_ven.embalagem e on e.id_embalagem = p.id_embalagem\n"                                           \
    "  left join trumo_pcp.linha_producao lp on lp.id_linha_producao = le.id_linha_producao\n"                         \
    "  left join trumo_pcp.parametro_lote pl on pl.id_parametro_lote = le.id_parametro_lote\n"                         \
    "  left join trumo_pcp.parametros pp on pp.codigo_empresa = lp.codigo_empresa\n"

// The latest stock entry of a box number that was not reversed.
inline constexpr const char *CaixaRegistrada = TRUMO_SQL_CAIXA_REGISTRADA R"SQL(
 where le.numero_caixa = :numero_caixa
   and le.estorno = 0
 order by le.id_lote_entrada desc
 limit 1
)SQL";

// A stock entry by its identifier (the owed-label ledger's key).
inline constexpr const char *CaixaDaEntrada = TRUMO_SQL_CAIXA_REGISTRADA R"SQL(
 where le.id_lote_entrada = cast(:id_lote_entrada as numeric)
)SQL";

#undef TRUMO_SQL_CAIXA_REGISTRADA

// A station record, by its identifier (the box number of its error label).
inline constexpr const char *RegistroEstacao = R"SQL(
select pa.id_producao_automatica
  from trumo_pcp.producao_automatica pa
 where pa.id_producao_automatica = cast(:id_producao_automatica as numeric)
)SQL";

// --- The label ledger (trumo_pcp.etiqueta_caixa) ------------------------------------------------

// A run's key (execucao) is the second half of a session-level advisory lock of this class, held
// by the run's label thread: a run whose lock nobody holds has ended.
#define TRUMO_SQL_CLASSE_EXECUCAO "7215001"

// A registered box's label, in the box's registration: in the live queue of its run ('fila'), or
// owed at once ('devida') when it could not be prepared.
inline constexpr const char *InsereEtiquetaCaixa = R"SQL(
insert into trumo_pcp.etiqueta_caixa (id_lote_entrada, numero_caixa, estacao, id_linha_producao, id_layout_exp,
                                      situacao, execucao, tentativas, causa, data_tentativa)
values (cast(:id_lote_entrada as numeric), :numero_caixa, :estacao, cast(:id_linha_producao as numeric),
        cast(:id_layout_exp as numeric), :situacao, cast(:execucao as integer), cast(:tentativas as integer), :causa,
        case when cast(:tentativas as integer) > 0 then localtimestamp end)
)SQL";

// How many labels a workstation owes.
inline constexpr const char *EtiquetasDevidas = R"SQL(
select count(*) as pendentes
  from trumo_pcp.etiqueta_caixa
 where estacao = :estacao
   and situacao = 'devida'
)SQL";

// The run's label thread holds this for as long as its session lives.
inline constexpr const char *TravaExecucao = R"SQL(
select pg_try_advisory_lock()SQL" TRUMO_SQL_CLASSE_EXECUCAO R"SQL(, cast(:execucao as integer)) as travou
)SQL";

// Labels left in the live queue of a run that has ended (its lock is held by nobody) are owed.
inline constexpr const char *DevidasDeExecucoesEncerradas = R"SQL(
update trumo_pcp.etiqueta_caixa e
   set situacao = 'devida', execucao = null, causa = coalesce(e.causa, :causa)
 where e.estacao = :estacao
   and e.situacao = 'fila'
   and e.execucao is distinct from cast(:execucao as integer)
   and not exists (select 1
                     from pg_locks l
                    where l.locktype = 'advisory'
                      and l.database = (select d.oid from pg_database d where d.datname = current_database())
                      and l.classid = cast()SQL" TRUMO_SQL_CLASSE_EXECUCAO R"SQL( as oid)
                      and l.objsubid = 2
                      and cast(l.objid as bigint) = e.execucao
                      and l.granted)
)SQL";

// What a run that ends leaves in its live queue is owed.
inline constexpr const char *DevidasDaExecucao = R"SQL(
update trumo_pcp.etiqueta_caixa
   set situacao = 'devida', execucao = null, causa = coalesce(causa, :causa)
 where estacao = :estacao
   and execucao = cast(:execucao as integer)
   and situacao = 'fila'
)SQL";

#undef TRUMO_SQL_CLASSE_EXECUCAO

// The run's live labels, how many, and the oldest, with its age in ms.
inline constexpr const char *ProximaEtiquetaViva = R"SQL(
select (select count(*) from trumo_pcp.etiqueta_caixa f
         where f.estacao = :estacao and f.execucao = cast(:execucao as integer) and f.situacao = 'fila') as aguardando,
       p.id_lote_entrada, p.numero_caixa, p.id_layout_exp,
       cast(extract(epoch from localtimestamp - p.data_criacao) * 1000 as bigint) as idade_ms
  from (select 1) um
  left join lateral (
    select e.id_lote_entrada, e.numero_caixa, e.id_layout_exp, e.data_criacao
      from trumo_pcp.etiqueta_caixa e
     where e.estacao = :estacao
       and e.execucao = cast(:execucao as integer)
       and e.situacao = 'fila'
     order by e.id_lote_entrada
     limit 1) p on true
)SQL";

// An owed label of the workstation, for its reprint.
inline constexpr const char *EtiquetaDevida = R"SQL(
select e.numero_caixa, e.id_layout_exp
  from trumo_pcp.etiqueta_caixa e
 where e.id_lote_entrada = cast(:id_lote_entrada as numeric)
   and e.estacao = :estacao
   and e.situacao = 'devida'
)SQL";

// The workstation's owed labels as the operator sees them, in box order; :numeros (comma-separated
// box numbers) keeps only those when it is not empty.
inline constexpr const char *ListaEtiquetasDevidas = R"SQL(
select e.id_lote_entrada, e.numero_caixa, e.data_criacao, p.codigo_produto, p.descricao, le.peso, e.causa
  from trumo_pcp.etiqueta_caixa e
  left join trumo_pcp.lote_entrada le on le.id_lote_entrada = e.id_lote_entrada
  left join trumo_ven.produto p on p.sequencial_produto = le.sequencial_produto
 where e.estacao = :estacao
   and e.situacao = 'devida'
   and (coalesce(:numeros, '') = '' or e.numero_caixa = any(string_to_array(:numeros, ',')))
 order by e.id_lote_entrada
 limit cast(:limite as integer)
)SQL";

// An attempt's outcome. A label printed is never touched again. Printed live: also one that was
// made owed while its attempt was under way (it did reach the printer).
inline constexpr const char *EtiquetaImpressa = R"SQL(
update trumo_pcp.etiqueta_caixa
   set situacao = 'impressa', execucao = null, tentativas = tentativas + 1, causa = null,
       data_tentativa = localtimestamp, data_impressao = localtimestamp,
       id_layout_exp = coalesce(cast(:id_layout_exp as numeric), id_layout_exp)
 where id_lote_entrada = cast(:id_lote_entrada as numeric)
   and situacao in ('fila', 'devida')
)SQL";

inline constexpr const char *EtiquetaReimpressa = R"SQL(
update trumo_pcp.etiqueta_caixa
   set situacao = 'reimpressa', tentativas = tentativas + 1, reimpressoes = reimpressoes + 1,
       data_tentativa = localtimestamp, data_impressao = localtimestamp, data_reimpressao = localtimestamp,
       id_layout_exp = coalesce(cast(:id_layout_exp as numeric), id_layout_exp)
 where id_lote_entrada = cast(:id_lote_entrada as numeric)
   and situacao = 'devida'
)SQL";

// A live label whose printer failed: it stays in the queue while it may still be the box's.
inline constexpr const char *EtiquetaFalhou = R"SQL(
update trumo_pcp.etiqueta_caixa
   set tentativas = tentativas + 1, causa = :causa, data_tentativa = localtimestamp
 where id_lote_entrada = cast(:id_lote_entrada as numeric)
   and situacao in ('fila', 'devida')
)SQL";

// A label no longer the box's at the printer (or one that cannot be made) is owed, with why;
// :tentativa 1 counts an attempt that just failed.
inline constexpr const char *EtiquetaFicaDevida = R"SQL(
update trumo_pcp.etiqueta_caixa
   set situacao = 'devida', execucao = null, causa = :causa,
       tentativas = tentativas + cast(:tentativa as integer),
       data_tentativa = case when cast(:tentativa as integer) > 0 then localtimestamp else data_tentativa end
 where id_lote_entrada = cast(:id_lote_entrada as numeric)
   and situacao in ('fila', 'devida')
)SQL";

// The workstation's first printer port, in the session's company.
inline constexpr const char *PortaImpressoraEstacao = R"SQL(
select pb.porta_impressora_1
  from trumo_pcp.parametro_balanca pb
 where pb.codigo_empresa = cast(:codigo_empresa as numeric)
   and pb.estacao = :estacao
)SQL";

// One printer per workstation: whoever prints its labels holds this lock for each label, so that
// two stations of one workstation never print at once nor the same box.
inline constexpr const char *TravaEtiquetas = R"SQL(
select pg_try_advisory_lock(hashtext('trumo_pcp.etiqueta_caixa'), hashtext(:estacao)) as travou
)SQL";

inline constexpr const char *LiberaEtiquetas = R"SQL(
select pg_advisory_unlock(hashtext('trumo_pcp.etiqueta_caixa'), hashtext(:estacao)) as liberou
)SQL";

} // namespace labels::sql
