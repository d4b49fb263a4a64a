// The label step of a job: the layout, the box's values as the layout's query parameters, and the
// two routes (ZPL templates, export files).
#include "DadosEtiqueta.h"

#include "ArquivoSeguro.h"
#include "AvisoEtiquetas.h"
#include "CampoLayout.h"
#include "Cups.h"
#include "Errors.h"
#include "EtiquetaStatements.h"
#include "EtiquetaZPL.h"
#include "GeraEtiquetaProducao.h"
#include "Impressora.h"
#include "LabelsLogging.h"
#include "LeituraLinha.h"
#include "Query.h"
#include "Rotinas.h"

#include <QFile>
#include <QFileInfo>

namespace labels {

namespace {

// The parameters a label's data query may name, in this order, with their field-type codes.
// ZPL-only parameters are not given to export layouts.
struct DefParametro
{
    const char *nome;
    // Handed on with the value: to AtribuiParametro for export layouts, to the TParametrosEtiqueta
    // entry for ZPL.
    quint8 tipo;
    bool soZpl;
};

// Both routes walk this table and take the names the layout's SQL contains. A new parameter needs
// a row here and a branch in ValorParametroEtiqueta; with the row alone it would be bound as null.
constexpr DefParametro kParametros[] = {
    {"ID_LOTE_ENTRADA", ftFloat, false},
    {"NUMERO_CAIXA", ftString, false},
    {"ID_IDIOMA", ftFloat, false},
    {"MAQUINA", ftString, false},
    {"DATA_IMPRESSA", ftDateTime, false},
    {"DATA_PRODUCAO", ftDateTime, false},
    {"DATA", ftDateTime, true},
    {"PESO", ftFloat, false},
    {"NUMERO_LOTE", ftFloat, false},
    {"DATA_VALIDADE", ftDateTime, false},
    {"QUANTIDADE", ftFloat, false},
    {"CODIGO_PRODUTO", ftString, false},
    {"TARA_CAIXA", ftFloat, false},
    {"TARA_EMBALAGEM", ftFloat, false},
    {"PESO_BRUTO", ftFloat, false},
    {"PESO_LIQUIDO", ftFloat, false},
    {"SEQUENCIAL_PRODUTO", ftFloat, false},
    {"CODIGO_EMPRESA", ftFloat, false},
    {"EMPRESA", ftFloat, false},
    {"CLIENTE", ftFloat, false},
    {"CODIGO_FABRICA", ftString, false},
    {"PRODUTO_SIMILAR", ftString, false},
    {"SEQUENCIAL_PRODUTO_SIMILAR", ftFloat, false},
    {"ID_CARCACA_PESAGEM", ftFloat, false},
    {"CRACHA", ftString, false},
    {"DATA_ABATE", ftDateTime, false},
    {"EMPRESA_CONECTADA", ftFloat, false},
    {"ID_PALLET", ftFloat, false},
    {"ID_GANCHEIRA", ftFloat, false},
    {"BANDA", ftInteger, false},
    {"RASTREABILIDADE", ftString, true},
    {"ID_TABELA_PCP", ftFloat, true},
    {"ID_ITEM_TABELA_PCP", ftFloat, true},
};

// What an inactive export layout stops with, shown inside the layout-error message.
const QString kParadaInativo = QStringLiteral("Operação abortada");

QVariant dataOuNulo(const QDateTime &dt)
{
    // An invalid date is passed as null, so the query sees a missing value rather than a date.
    return dt.isValid() ? QVariant(dt) : QVariant();
}

template <typename T> QVariant valorOuNulo(const std::optional<T> &valor)
{
    // Only an unset optional becomes null; 0 and an empty text stay values.
    return valor ? QVariant::fromValue(*valor) : QVariant();
}

QString MensagemExportacaoVazia(const QString &id, const db::Query &dados)
{
    // Example with one parameter: "Layout (12) ! Parametros: NUMERO_CAIXA = 45", a carriage
    // return, then "Total parametros: 1". The values come from the query itself, so they show what
    // was really bound.
    QString texto = QStringLiteral("Etiqueta não impressa, faça a pesagem novamente.Layout (") + id
        + QStringLiteral(") ! Parametros: ");
    const QStringList nomes = dados.paramNames();
    for (const QString &nome : nomes)
        texto += nome + QStringLiteral(" = ") + TextoValor(dados.param(nome)) + QLatin1Char('\r');
    return texto + QStringLiteral("Total parametros: ") + QString::number(nomes.size());
}

QString MensagemInativo(const QString &id)
{
    return QStringLiteral("O Layout Informado(") + id + QStringLiteral(") encontra-se inativo! Por favor, verifique!");
}

QString textoErro(const std::exception &e)
{
    return QString::fromUtf8(e.what());
}

// The record of a column label: up to its first underscore (repeated labels are X1, X1_1, …).
QString chaveColuna(const QString &rotulo)
{
    // X10_2 gives X10, and a label without an underscore is its own key.
    const int sublinhado = rotulo.indexOf(QLatin1Char('_'));
    return sublinhado < 0 ? rotulo : rotulo.left(sublinhado);
}

} // namespace

// Serves both routes. `exportacao` changes the result only for MAQUINA, the company and
// PRODUTO_SIMILAR. Two branches read the database, which is why callers ask only for parameters
// the SQL names.
QVariant ValorParametroEtiqueta(const TEtiqueta &e, const QString &nome, bool exportacao)
{
    // Parameter names are compared without regard to case.
    const auto is = [&nome](const char *n) { return nome.compare(QLatin1String(n), Qt::CaseInsensitive) == 0; };
    if (is("ID_LOTE_ENTRADA"))
        return valorOuNulo(e.idLoteEntrada);
    if (is("NUMERO_CAIXA"))
        return e.numeroCaixa;
    if (is("ID_IDIOMA"))
        return e.idIdioma;
    if (is("MAQUINA")) {
        // The scale's record is found by this station's name, in upper case on both sides.
        const QVariant id
            = trumo::BuscaValor(QStringLiteral("TRUMO_PCP.PARAMETRO_BALANCA"), QStringLiteral("ID_PARAMETRO_BALANCA"),
                QStringLiteral("upper(ESTACAO)"), QString(), trumo::NomeEstacao().toUpper());
        // Export layouts get the identifier as text, ZPL ones the value as it was read.
        return exportacao ? QVariant(trumo::NumeroTexto(id)) : id;
    }
    if (is("DATA_IMPRESSA"))
        return dataOuNulo(e.dataImpressa);
    // DATA is a second name for the production date; the table offers it to ZPL layouts only.
    if (is("DATA_PRODUCAO") || is("DATA"))
        return dataOuNulo(e.dataProducao);
    if (is("PESO") || is("PESO_LIQUIDO"))
        return e.pesoLiquido;
    if (is("NUMERO_LOTE"))
        return e.numeroLote;
    if (is("DATA_VALIDADE"))
        return dataOuNulo(e.dataValidade);
    if (is("QUANTIDADE"))
        return e.qtdPC;
    if (is("CODIGO_PRODUTO"))
        return e.codigoProduto;
    if (is("TARA_CAIXA"))
        return e.taraCaixa;
    if (is("TARA_EMBALAGEM"))
        return e.taraEmbalagem;
    if (is("PESO_BRUTO"))
        return e.pesoBruto;
    if (is("SEQUENCIAL_PRODUTO"))
        return e.sequencialProduto;
    if (is("CODIGO_EMPRESA") || is("EMPRESA")) {
        // A label made outside a production line has 0 here and uses its own company; otherwise
        // the company comes from the line's record.
        if (e.idLinhaProducao == 0)
            return valorOuNulo(e.codigoEmpresa);
        const QVariant empresa
            = trumo::BuscaValor(QStringLiteral("TRUMO_PCP.LINHA_PRODUCAO"), QStringLiteral("CODIGO_EMPRESA"),
                QStringLiteral("ID_LINHA_PRODUCAO"), QString(), QString::number(e.idLinhaProducao));
        // When the line has no company, an export layout falls back on the label's own, while a
        // ZPL layout gets null.
        return exportacao && empresa.isNull() ? valorOuNulo(e.codigoEmpresa) : empresa;
    }
    if (is("CLIENTE"))
        return valorOuNulo(e.codigoCliente);
    if (is("CODIGO_FABRICA"))
        return e.codigoFabricaCodBar;
    // With no similar product an export layout gets an empty text instead of null.
    if (is("PRODUTO_SIMILAR"))
        return exportacao ? QVariant(e.codigoProdutoSimilar.value_or(QString())) : valorOuNulo(e.codigoProdutoSimilar);
    if (is("SEQUENCIAL_PRODUTO_SIMILAR"))
        return valorOuNulo(e.sequencialProdutoSimilar);
    if (is("ID_CARCACA_PESAGEM"))
        return valorOuNulo(e.idCarcacaPesagem);
    if (is("CRACHA"))
        return e.cracha;
    if (is("DATA_ABATE"))
        return dataOuNulo(e.dataAbate);
    // Taken from the session, not from the label, so it can differ from CODIGO_EMPRESA.
    if (is("EMPRESA_CONECTADA"))
        return trumo::EmpresaSessao();
    if (is("ID_PALLET"))
        return valorOuNulo(e.idPallet);
    if (is("ID_GANCHEIRA"))
        return valorOuNulo(e.idGancheira);
    if (is("BANDA"))
        return e.banda;
    if (is("RASTREABILIDADE"))
        return e.rastreabilidade;
    if (is("ID_TABELA_PCP"))
        return valorOuNulo(e.idTabelaPcp);
    if (is("ID_ITEM_TABELA_PCP"))
        return valorOuNulo(e.idItemTabelaPcp);
    // An unknown name gives null, not an error.
    return QVariant();
}

QVariant TGeraEtiquetaTesteira::ValorParametro(const QString &nome, bool exportacao)
{
    return ValorParametroEtiqueta(etiqueta, nome, exportacao);
}

void ParametrosZPL(
    const QString &alias, const QString &sqlDados, const TEtiqueta &etiqueta, TParametrosEtiquetaList &lista)
{
    // The query is prepared only to learn which parameters it names.
    db::Query consulta(alias);
    // Setting the SQL is enough for hasParam to answer; the query is never opened here.
    consulta.setSql(sqlDados);
    // The list follows the table's order, not the order in which the SQL names the parameters.
    for (const DefParametro &p : kParametros) {
        const QString nome = QString::fromLatin1(p.nome);
        if (consulta.hasParam(nome))
            lista.Add(std::make_unique<TParametrosEtiqueta>(
                TParametrosEtiqueta {nome, ValorParametroEtiqueta(etiqueta, nome, false), p.tipo}));
    }
}

// Runs in a fixed order: the data query is opened first, because the field definitions need its
// column types, and their expressions then make the export query around the same SQL. Both come
// back open, since RotaExportacao and TextosEtiqueta still read the data query's parameters for
// the empty-result message.
ConsultaExportacao AbreExportacao(const QString &alias, const db::Query &layout, const TEtiqueta &etiqueta)
{
    ConsultaExportacao c;
    c.dados = std::make_unique<db::Query>(alias);
    db::Query &dados = *c.dados;
    dados.setSql(layout.field(QStringLiteral("SQL")).toString());
    for (const DefParametro &p : kParametros) {
        const QString nome = QString::fromLatin1(p.nome);
        // A parameter reserved for ZPL stays unset here even when the SQL names it.
        if (p.soZpl || !dados.hasParam(nome))
            continue;
        const QVariant valor = ValorParametroEtiqueta(etiqueta, nome, true);
        // The expiry is bound as a day without its time, so one stored with 14:30 still equals a
        // plain date in the query. The exact comparison is enough because `nome` comes from the
        // table.
        if (nome == QLatin1String("DATA_VALIDADE"))
            dados.setParam(
                nome, valor.isNull() ? QVariant() : QVariant(valor.toDateTime().date()), db::ParamType::Date);
        else
            AtribuiParametro(dados, nome, valor, p.tipo);
    }
    dados.open();

    db::Query campos(alias);
    campos.setSql(QString::fromUtf8(sql::CamposLayout));
    campos.setReal(QStringLiteral("id_layout_exp"), layout.field(QStringLiteral("ID_LAYOUT_EXP")).toDouble());
    campos.open();
    QString lista;
    // The query stands on its first row once opened, so the loop tests for an empty result before
    // it calls next().
    for (bool ha = !campos.isEmpty(); ha; ha = campos.next()) {
        const TExpressaoCampo campo = MontarCampoLayout(TCampoLayout::DaLinha(campos), dados);
        // One "U" field switches the whole layout to the running-text form.
        if (campo.unicode)
            c.unicode = true;
        AcrescentaCampo(lista, campo.expressao);
    }
    c.exportacao = std::make_unique<db::Query>(alias);
    db::Query &exportacao = *c.exportacao;
    exportacao.setSql(SqlExportacao(lista, dados.sql()));
    // The layout's SQL is nested in the export query with its parameter names, so each value is
    // bound again, with the same type, or the second query would run without it.
    for (const QString &nome : dados.paramNames()) {
        if (exportacao.hasParam(nome))
            exportacao.setParam(nome, dados.param(nome), dados.paramType(nome));
    }
    exportacao.open();
    return c;
}

// Two modes. Without unicode each finished line goes to `escreve` and the returned text is empty;
// with it `escreve` is never called and all values of all rows come back as one text. Example
// without unicode: columns X1, X1_1 and X2 holding A, B and C give the lines "AB" and "C".
QString LinhasExportacao(db::Query &exportacao, bool unicode, const std::function<void(const QString &)> &escreve)
{
    QString textoUnicode;
    for (bool ha = !exportacao.isEmpty(); ha; ha = exportacao.next()) {
        if (unicode) {
            for (int c = 0; c < exportacao.fieldCount(); ++c) {
                const QString valor = TextoValor(exportacao.field(c));
                // Only columns carrying the UNICODE mark hold hexadecimal; constants and "V"
                // fields beside them are added as they are.
                textoUnicode += exportacao.fieldName(c).contains(QLatin1String("UNICODE"), Qt::CaseInsensitive)
                    ? trumo::HexParaTexto(valor.toLatin1())
                    : valor;
            }
            continue;
        }
        QString linha;
        // Starting from the first column's own key keeps the first pass from writing an empty
        // line. The key is set anew for each row, so a row never continues the line of the one
        // before.
        QString chave = chaveColuna(exportacao.fieldName(0));
        for (int c = 0; c < exportacao.fieldCount(); ++c) {
            const QString chaveCampo = chaveColuna(exportacao.fieldName(c));
            const QString valor = TextoValor(exportacao.field(c));
            // Only neighbouring columns are joined: a record that came back after another one
            // would start a new line. The order of the field definitions therefore shapes the
            // lines.
            if (chaveCampo.compare(chave, Qt::CaseInsensitive) != 0) {
                escreve(linha);
                linha = valor;
                chave = chaveCampo;
            } else {
                linha += valor;
            }
        }
        // The loop writes a line only when the key changes, so the row's last record is written
        // here.
        escreve(linha);
    }
    return textoUnicode;
}

// Builds the label's texts without sending them or showing messages: what EmitirEtiqueta shows to
// the operator is thrown here. ZPL gives one entry per text from MontarLayoutZPL for the
// resolution code, an export layout exactly one.
QList<QByteArray> TextosEtiqueta(const TEtiqueta &etiqueta, const QString &alias, const QString &codigoResolucao)
{
    const QString id = QString::number(etiqueta.idLayoutImpressao);
    db::Query layout(alias);
    layout.setSql(QString::fromUtf8(sql::LayoutEtiqueta));
    layout.setReal(QStringLiteral("ID_LAYOUT"), etiqueta.idLayoutImpressao);
    layout.open();
    if (layout.isEmpty())
        throw trumo::Error(QStringLiteral("Verifique a existência do Layout Informado(") + id + QStringLiteral(")!"));
    QList<QByteArray> textos;
    // A null NOVO_LAYOUT converts to 0 and so takes the export route.
    if (layout.field(QStringLiteral("NOVO_LAYOUT")).toDouble() == 1) {
        TParametrosEtiquetaList lista;
        ParametrosZPL(alias, layout.field(QStringLiteral("SQL")).toString(), etiqueta, lista);
        for (const QString &zpl : lista.MontarLayoutZPL(etiqueta.idLayoutImpressao, codigoResolucao))
            textos << zpl.toUtf8();
        return textos;
    }
    const QVariant ativo = layout.field(QStringLiteral("ATIVO"));
    // Null counts as active; only a stored 0 stops the layout.
    if (!ativo.isNull() && ativo.toDouble() == 0)
        throw trumo::Error(MensagemInativo(id));
    const ConsultaExportacao consultas = AbreExportacao(alias, layout, etiqueta);
    if (consultas.exportacao->isEmpty())
        throw trumo::Error(MensagemExportacaoVazia(id, *consultas.dados));
    // As the port receives the export file: its lines in the file's encoding, joined.
    QByteArray arquivo;
    // For a UNICODE layout the lambda is not called, so `arquivo` stays empty and the returned
    // text is used.
    const QString unicode = LinhasExportacao(*consultas.exportacao, consultas.unicode,
        [&arquivo](const QString &linha) { arquivo += ParaAnsi(trumo::TrimPadrao(linha)); });
    if (consultas.unicode) {
        textos << unicode.toUtf8();
    } else {
        // Breaks inside the values go too, as in ImprimirArquivoPorta, which also joins the lines
        // before sending.
        arquivo.replace('\r', QByteArray()).replace('\n', QByteArray());
        textos << arquivo;
    }
    return textos;
}

// Picks the route by the layout's kind and keeps the outcome in etiquetaImpressa as well as
// returning it. A missing layout leaves by exception, so that member keeps its earlier value.
bool TGeraEtiquetaTesteira::EmitirEtiqueta()
{
    const QString id = QString::number(etiqueta.idLayoutImpressao);
    db::Query layout(dataBaseNameThread);
    layout.setSql(QString::fromUtf8(sql::LayoutEtiqueta));
    layout.setReal(QStringLiteral("ID_LAYOUT"), etiqueta.idLayoutImpressao);
    layout.open();
    if (layout.isEmpty()) {
        // The dialog holds the station until it is closed: the log and the window's monitor say
        // which box waits for which layout. An error label's job carries its station record.
        const bool etiquetaErro = etiqueta.usaSpoolImpressora && etiqueta.idLinhaProducao == 0;
        // Both conditions are needed: a spooler label with a production line is still a box label,
        // and its log entry names that line.
        if (etiquetaErro)
            qCWarning(lcLabels).noquote() << "etiqueta de erro do registro" << etiqueta.numeroCaixa
                                          << "não impressa: layout" << id << "não existe";
        else
            qCWarning(lcLabels).noquote() << "etiqueta da caixa" << etiqueta.numeroCaixa << "da linha"
                                          << etiqueta.idLinhaProducao << "não impressa: layout" << id << "não existe";
        // Sent before the message below, which waits for the operator; after it, the panel would
        // learn of the missing layout only once the dialog was closed.
        AvisoEtiquetas::instancia().avisaLayoutAusente(etiqueta.idLayoutImpressao, etiqueta.numeroCaixa, etiquetaErro);
        Mensagem(QStringLiteral("Verifique a existência do Layout Informado(") + id + QStringLiteral(")!"), 20, true);
        throw ParadaSilenciosa();
    }
    if (layout.field(QStringLiteral("NOVO_LAYOUT")).toDouble() == 1)
        etiquetaImpressa = RotaZPL(layout);
    else
        etiquetaImpressa = RotaExportacao(layout);
    return etiquetaImpressa;
}

// Returns true when the label was sent. Parameters are gathered outside the try, so a database
// failure there goes up to the caller; only failures in building or sending the ZPL become a
// message and false.
bool TGeraEtiquetaTesteira::RotaZPL(const db::Query &layout)
{
    TParametrosEtiquetaList lista;
    ParametrosZPL(dataBaseNameThread, layout.field(QStringLiteral("SQL")).toString(), etiqueta, lista);
    try {
        // The printer port is used whatever the job says about the spooler.
        return lista.ImprimirLayoutZPL(etiqueta.portaImpressora, etiqueta.idLayoutImpressao);
    } catch (const std::exception &e) {
        Mensagem(textoErro(e), 20, true);
        // Only a sending failure is reported as the printer's; a fault in the layout ends with the
        // message alone.
        if (const auto *f = dynamic_cast<const FalhaEnvioImpressora *>(&e))
            FalhaDaImpressora(f->detalhe());
        return false;
    }
}

// Works in two stages: the try block makes the file, or sends the UNICODE text, and the code after
// it prints the complete file and removes it. Errors inside the block become the layout-error
// message, so the use of the layout is recorded and the file removed after a failure too.
bool TGeraEtiquetaTesteira::RotaExportacao(const db::Query &layout)
{
    const qint64 idLayout = etiqueta.idLayoutImpressao;
    const QString id = QString::number(idLayout);
    QString arquivo;
    // True from the moment this job made the file; the removal at the end depends on it, so a file
    // of the same name from elsewhere is left alone.
    bool criado = false;
    bool impresso = false;
    // True only for a plain file that was written and closed without error; nothing else goes to
    // the spooler or the port below.
    bool completo = false;
    try {
        // 1. The file's name: the box's, or a timed one while that is taken.
        const QString pasta = PastaExportacao();
        // The folder is secured before any name in it is tested or created.
        GarantePastaPrivada(pasta);
        // The existence test and the clock are passed in as functions; an empty result means that
        // no free name was found.
        arquivo = NomeArquivoExportacao(
            pasta, etiqueta.numeroCaixa, NomeExiste, [] { return QDateTime::currentDateTime(); });
        if (arquivo.isEmpty())
            throw trumo::Error(QStringLiteral("O arquivo de impressão da caixa ") + etiqueta.numeroCaixa
                + QStringLiteral(" já existe em ") + pasta);

        // 2. An inactive layout prints nothing.
        const QVariant ativo = layout.field(QStringLiteral("ATIVO"));
        if (!ativo.isNull() && ativo.toDouble() == 0) {
            // The operator gets two messages: this one, then the layout error from the catch
            // below, which carries the text of kParadaInativo.
            Mensagem(MensagemInativo(id), 20, true);
            throw trumo::Error(kParadaInativo);
        }

        // 3. The data query with the box's values, and the export query from the layout's fields.
        const ConsultaExportacao consultas = AbreExportacao(dataBaseNameThread, layout, etiqueta);
        db::Query &dados = *consultas.dados;
        db::Query &exportacao = *consultas.exportacao;
        // Kept in the member while the route runs and cleared at its end.
        Impressaodll = consultas.unicode;

        if (exportacao.isEmpty()) {
            // 4. Nothing to print: the operator sees the values the query was given.
            Mensagem(MensagemExportacaoVazia(id, dados), 20, true);
        } else {
            // 5. The file, new.
            QString erro;
            // The name was free when it was chosen, but another process may have taken it since.
            // Exclusive creation settles that, and a lost race ends as an error instead of
            // overwriting.
            std::unique_ptr<QFile> saida = CriaArquivoExclusivo(arquivo, &erro);
            if (!saida)
                throw trumo::Error(QStringLiteral("O arquivo de impressão ") + arquivo
                    + QStringLiteral(" não pôde ser criado: ") + erro);
            // Set before the first write, so a half-written file is removed as well.
            criado = true;
            auto escreve = [&](const QString &linha) {
                const QByteArray bytes = ParaAnsi(trumo::TrimPadrao(linha)) + "\r\n";
                // A short write counts as a failure, or a cut label could reach the printer.
                if (saida->write(bytes) != bytes.size())
                    throw trumo::Error(QStringLiteral("O arquivo de impressão ") + arquivo
                        + QStringLiteral(" não pôde ser gravado: ") + saida->errorString());
            };

            // 6. One line per record per row, or one running text of every value.
            const QString textoUnicode = LinhasExportacao(exportacao, Impressaodll, escreve);

            // 7. The UNICODE text goes straight to the port; the file is complete.
            if (Impressaodll) {
                // A failed send is caught here, so it does not turn into the layout-error message;
                // the cause is kept in m_causa and `impresso` stays false.
                try {
                    EnviarDadosImpressora(textoUnicode, etiqueta.portaImpressora);
                    // A text of blanks alone is not announced as a label.
                    if (!trumo::TrimPadrao(textoUnicode).isEmpty())
                        AvisoEtiquetas::instancia().avisaEnviada(textoUnicode.toUtf8(), 0);
                    impresso = true;
                } catch (const std::exception &e) {
                    qCWarning(lcLabels).noquote() << "etiqueta UNICODE não enviada:" << textoErro(e);
                    m_causa = textoErro(e);
                    if (const auto *f = dynamic_cast<const FalhaEnvioImpressora *>(&e))
                        FalhaDaImpressora(f->detalhe());
                }
            } else {
                // Closing flushes what is still buffered, so a full disk may show only now. The
                // error is therefore checked after it, and before the file counts as complete.
                saida->close();
                if (saida->error() != QFileDevice::NoError)
                    throw trumo::Error(QStringLiteral("O arquivo de impressão ") + arquivo
                        + QStringLiteral(" não pôde ser gravado: ") + saida->errorString());
                completo = true;
            }
        }
    } catch (const std::exception &e) {
        // 8. Layout error.
        Mensagem(QStringLiteral("Erro ao Imprimir Etiqueta. Verifique Lay-Out de Impressão !") + QLatin1Char('\r')
                + trumo::NumeroTexto(layout.field(QStringLiteral("ID_LAYOUT_EXP"))) + QStringLiteral(" - ")
                + layout.field(QStringLiteral("DESCRICAO")).toString() + QStringLiteral("!") + QLatin1Char('\r')
                + QLatin1Char('\r') + textoErro(e),
            9, true);
        impresso = false;
        // Keeps the stage below from printing a file whose making failed.
        completo = false;
    }

    // 9. The layout was used, printed or not.
    if (idLayout != 0)
        trumo::RegistraUsoLayout(dataBaseNameThread, idLayout);

    // 10. The complete file to the spooler or the port.
    if (completo) {
        // The two calls report in opposite ways: the spooler returns 0 for success, the port
        // returns true for failure.
        if (etiqueta.usaSpoolImpressora)
            impresso = ImprimirArquivoSpool(arquivo) == 0;
        else
            impresso = !ImprimirArquivoPorta(arquivo, etiqueta.portaImpressora);
    }

    // 11. Only this job's own file is removed.
    if (criado && NomeExiste(arquivo) && !QFile::remove(arquivo))
        throw trumo::Error(
            QStringLiteral("O arquivo de impressão ") + arquivo + QStringLiteral(" não pôde ser apagado"));
    Impressaodll = false;
    etiquetaImpressa = impresso;
    return impresso;
}

// Returns true when printing failed. Messages are shown here, except for a file that no longer
// exists, which only gives true.
bool TGeraEtiquetaTesteira::ImprimirArquivoPorta(const QString &arquivo, const QString &porta)
{
    if (!NomeExiste(arquivo))
        return true;
    bool falhou = false;
    QByteArray bruto;
    QString erro;
    const QString entreAspas = QLatin1Char('"') + arquivo + QLatin1Char('"');
    switch (LeArquivoSeguro(arquivo, &bruto, &erro)) {
    case LeituraArquivo::Ok:
        break;
    // Nothing was read in this case, so the text is empty and the method leaves before it touches
    // the port.
    case LeituraArquivo::Acesso:
        qCWarning(lcLabels).noquote() << "arquivo de impressão" << arquivo << ":" << erro;
        Mensagem(QStringLiteral("Problemas ao acessar o arquivo de impressão ") + entreAspas + QStringLiteral("!"), 20,
            true);
        falhou = true;
        break;
    // The part that was read stays in `bruto` and goes on to the port below, while the result
    // remains a failure.
    case LeituraArquivo::Leitura:
        qCWarning(lcLabels).noquote() << "arquivo de impressão" << arquivo << ":" << erro;
        Mensagem(
            QStringLiteral("Problemas ao ler o arquivo de impressão ") + entreAspas + QStringLiteral("!"), 20, true);
        falhou = true;
        break;
    }
    // The lines joined without separators.
    QString texto = DeAnsi(bruto);
    texto.remove(QLatin1Char('\r'));
    texto.remove(QLatin1Char('\n'));
    // With no text no port is opened. A file that was read well but holds only line breaks gives
    // false, which RotaExportacao takes as printed.
    if (texto.isEmpty())
        return falhou;
    try {
        // The spooler reports failure by its return value, so it is turned into the exception of
        // the other routes and one catch serves them all. Direct ports get one closing line break;
        // the spooler and the drawn text do without it.
        switch (RotaDaPorta(porta, true)) {
        case RotaPorta::Spooler:
            if (!ImprimirRawSpooler(porta, texto))
                throw FalhaImpressora(PassoImpressora::Conexao, QStringLiteral("spooler"));
            break;
        case RotaPorta::Desenho:
            ImprimeTextoDesenho(texto);
            break;
        case RotaPorta::Tcp:
        case RotaPorta::Arquivo:
            EnviaPortaDireta(porta, ParaAnsi(texto + QStringLiteral("\r\n")));
            break;
        }
        // Reached only when the chosen route did not throw. The bytes announced leave out the line
        // break added for direct ports.
        AvisoEtiquetas::instancia().avisaEnviada(ParaAnsi(texto), 0);
    } catch (const FalhaImpressora &f) {
        // The message depends on the step that failed, while the technical detail goes to
        // FalhaDaImpressora. Exceptions of other kinds pass on to the caller.
        Mensagem(MensagemFalhaPorta(f.passo(), porta), 20, true);
        FalhaDaImpressora(f.detalhe());
        falhou = true;
    }
    return falhou;
}

// Returns 0 when the job was queued, otherwise the spooler's status code. The file's name without
// its folder is the job's title in the queue.
int TGeraEtiquetaTesteira::ImprimirArquivoSpool(const QString &arquivo)
{
    cups::FalhaJob falha;
    const int codigo = cups::ImprimeArquivo(arquivo, QFileInfo(arquivo).fileName(), &falha);
    if (codigo == 0)
        return 0;
    const QString tecnico = QStringLiteral("\r\rCódigo Técnico do Erro => ") + QString::number(falha.codigo);
    // Reported once for all four steps, before the operator's message is chosen.
    FalhaDaImpressora(QStringLiteral("spooler: código %1").arg(falha.codigo));
    switch (falha.passo) {
    // This message leaves out the technical code, which is a fixed "not found" when there is no
    // printer.
    case cups::PassoJob::Impressora:
        Mensagem(QStringLiteral("Impressora Padrão não localizada !") + QLatin1Char('\r')
                + QStringLiteral("Caso não exista impressora Padrão Instale uma ou use impressão diretamente para "
                                 "porta da Impressora selecionando por exemplo a porta \"LPT1\"!"),
            9, true);
        break;
    case cups::PassoJob::Criar:
        Mensagem(QStringLiteral("Problemas ao adicionar a impressão na fila de Impressão!") + tecnico, 9, true);
        break;
    // Also covers a file that could not be read, since ImprimeArquivo reports that from its write
    // step.
    case cups::PassoJob::Transferir:
        Mensagem(
            QStringLiteral("Problemas ao transferir dados da impressão para fila de Impressão!") + tecnico, 9, true);
        break;
    case cups::PassoJob::Escalonar:
        Mensagem(QStringLiteral("Problemas ao escalonar impressão na fila de Impressão!") + tecnico, 9, true);
        break;
    }
    return codigo;
}

} // namespace labels
