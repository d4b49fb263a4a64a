#pragma once

// Statements of the station window: its line list, the context it hands each reading thread
// (with the company's parameters of StationStatements.h, which the thread reads too), the grid
// and the error table.

#include "CodigosErro.h"
#include "LinhaProducaoStatements.h"
#include "PerifericoStatements.h"

#include <QString>
#include <QStringList>

#include <array>
#include <cstddef>

// Binds are written :name; numeric binds are cast so that the server never has to guess their
// type.
namespace station::sql {

// The window's probe before a recycle: is the database there for a new thread.
inline constexpr const char *SondaBanco = "select 1";

// The lines the session's user may run, plus the pseudo-line TODAS (id 0: every line).
inline constexpr auto kQ_Empresa = concatena(kColunasLinha, R"SQL( where lp.ativa = 1
   and lp.utiliza_esteira_automatizada = 1
   and lp.codigo_empresa in (select ep.codigo_empresa from trumo.empresas_permitidas ep)
   and exists (select 1
                 from trumo_pcp.usuario_linha_producao ulp
                where ulp.id_linha_producao = lp.id_linha_producao
                  and ulp.usuario = trim(upper(session_user)))
union
select 0, 1, 'TODAS', null, null, 1, null, null as layout_pre_etq_quantidade, null, null, null,
       null, null, null, null, null, null, null, null, null, 1, 7000, null, null
 order by descricao
)SQL");
inline constexpr const char *Q_Empresa = kQ_Empresa.data();

// The line's processes weighed by hand on output.
inline constexpr const char *Q_Processo = R"SQL(
select lpp.id_linha_producao_processo,
       lpp.id_linha_producao,
       lpp.id_processo,
       pr.descricao as descricao_processo,
       lpp.sequencia,
       lpp.pesagem_entrada,
       case lpp.pesagem_entrada when 'A' then 'Automática' else 'Manual' end as descricao_pesagem_entrada,
       lpp.pesagem_saida,
       case lpp.pesagem_saida when 'A' then 'Automática' else 'Manual' end as descricao_pesagem_saida,
       lpp.agrupar,
       lpp.imprimir_etiqueta,
       lpp.codigo_almoxarifado,
       (select count(*)
          from trumo_pcp.linha_producao_processo irmao
         where irmao.id_linha_producao = lpp.id_linha_producao
           and irmao.agrupar = lpp.agrupar) as possui_processo_irmao
  from trumo_pcp.linha_producao_processo lpp
  left join trumo_pcp.processo pr on pr.id_processo = lpp.id_processo
 where lpp.id_linha_producao = cast(:ID_LINHA_PRODUCAO as numeric)
   and lpp.pesagem_saida = 'M'
 order by lpp.sequencia
)SQL";

// The user's Aplipack lines; the first one serves the pseudo-line TODAS.
inline constexpr const char *Q_ValidaTodasLinhasAplipack = R"SQL(
select lp.id_linha_producao,
       lp.codigo_empresa,
       lp.descricao,
       lp.timeout_pesagem,
       lp.host_automatizacao,
       lp.port_automatizacao
  from trumo_pcp.linha_producao lp
 where lp.ativa = 1
   and lp.utiliza_esteira_automatizada = 1
   and lp.fornecedor_esteira_automat = 'Aplipack'
   and exists (select 1
                 from trumo_pcp.usuario_linha_producao ulp
                where ulp.id_linha_producao = lp.id_linha_producao
                  and ulp.usuario = trim(upper(session_user)))
 order by lp.descricao, lp.id_linha_producao
)SQL";

// The workstation's peripheral settings (scale item 0: the default item, or the workstation row
// alone when it has no items); the statement is the peripheral settings loader's.
inline constexpr const char *Q_ParametrosProducao = devices::sql::ParametrizacaoPerifericoPadrao;

// The day's station records of a line (0: every line; a record without line counts as line 0),
// newest first: automatic records with their pre-label, and every record whose pre-label is
// missing or not on file (with its own columns only), one page (:limite rows from :deslocamento)
// at a time. The page is chosen from the records alone and only its rows are joined with their
// pre-label, product and stock entry, so that a refresh costs the same at the start of the day
// and at its end, whatever plan the day's statistics suggest.
inline constexpr const char *MainTable = R"SQL(
select pa.id_producao_automatica,
       cast(pa.id_pre_etiqueta as varchar(20)) as id_pre_etiqueta,
       pa.id_linha_producao,
       pa.data_criacao,
       pa.mensagem_erro as mensagem,
       pa.id_lote_entrada,
       le.data_etiqueta,
       case when pe.id_pre_etiqueta is not null
            then coalesce(le.id_tabela_pcp, pa.id_tabela_pcp) end as op,
       le.numero_caixa,
       le.peso + coalesce(nullif(p.tara_producao, 0), le.tara_total) as peso,
       case when pe.id_pre_etiqueta is not null
            then coalesce(nullif(p.tara_producao, 0), le.tara_total) end as tara,
       coalesce(le.peso, pe.peso_liquido) as peso_liquido,
       pe.codigo_produto,
       p.descricao as descproduto,
       le.quantidade as qtd_pecas
  from (select r.id_producao_automatica, r.id_pre_etiqueta, r.id_linha_producao, r.data_criacao,
               r.mensagem_erro, r.id_tabela_pcp, r.id_lote_entrada
          from trumo_pcp.producao_automatica r
         where date_trunc('day', r.data_criacao) = cast(:data_criacao as date)
           and (cast(:id_linha_producao as numeric) = 0
                or coalesce(r.id_linha_producao, 0) = cast(:id_linha_producao as numeric))
           -- automatic records with their pre-label, and every record whose pre-label is not on file
           and (r.origem_automatica = 1
                or (select x.id_pre_etiqueta
                      from trumo_pcp.pre_etiqueta x
                     where x.id_pre_etiqueta = r.id_pre_etiqueta) is null)
         order by r.id_producao_automatica desc
         limit :limite offset :deslocamento) pa
  left join trumo_pcp.pre_etiqueta pe on pe.id_pre_etiqueta = pa.id_pre_etiqueta
  left join trumo_ven.produto p on p.codigo_produto = pe.codigo_produto
  left join trumo_pcp.lote_entrada le
         on le.id_lote_entrada = pa.id_lote_entrada and pe.id_pre_etiqueta is not null
 order by pa.id_producao_automatica desc
)SQL";

// The box and line of a station record, for the warning of an error label that cannot be printed.
inline constexpr const char *RegistroDaEtiquetaErro = R"SQL(
select cast(pa.id_pre_etiqueta as varchar(20)) as id_pre_etiqueta,
       coalesce(lp.descricao, cast(pa.id_linha_producao as varchar(20))) as linha
  from trumo_pcp.producao_automatica pa
  left join trumo_pcp.linha_producao lp on lp.id_linha_producao = pa.id_linha_producao
 where pa.id_producao_automatica = cast(:id_producao_automatica as numeric)
)SQL";

// The station's error table: every error code with its description and, for the read errors,
// two example readings, built from the one error table of the station (CodigosErro.h).
inline QString Q_ListError()
{
    const auto literal = [](const char *texto) {
        if (!texto)
            return QStringLiteral("null");
        return QLatin1Char('\'') + QString::fromUtf8(texto).replace(QLatin1Char('\''), QLatin1String("''"))
            + QLatin1Char('\'');
    };
    QStringList linhas;
    for (const CodigoErro &c : TabelaErros()) {
        const QByteArray descricao = DescricaoTabela(c).toUtf8();
        linhas << QStringLiteral("select '%1' as codigo, %2 as descricao, %3 as label1, %4 as label2 from dual")
                      .arg(NomeCodigo(c.codigo), literal(descricao.constData()), literal(c.exemplo1),
                          literal(c.exemplo2));
    }
    return linhas.join(QStringLiteral("\nunion all\n"));
}

} // namespace station::sql
