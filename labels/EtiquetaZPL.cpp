// ZPL label layouts at work: the parameter list, values as text and their binding, the template of
// a resolution filled row by row, and the label sent to its printer port.
#include "EtiquetaZPL.h"

#include "AvisoEtiquetas.h"
#include "Cups.h"
#include "Errors.h"
#include "EtiquetaStatements.h"
#include "Impressora.h"
#include "LabelsLogging.h"
#include "Query.h"
#include "Rotinas.h"

#include <QLocale>

#include <cmath>

namespace labels {

namespace {

QString idTexto(double id)
{
    return trumo::NumeroTexto(id);
}

// Reads a number from text or from a numeric variant. On failure it returns false and leaves saida
// untouched, so a caller must test the result before using the value.
bool numero(const QVariant &valor, double *saida)
{
    bool ok = false;
    double d = 0;
    if (valor.typeId() == QMetaType::QString) {
        const QString texto = valor.toString().trimmed();
        // The default locale is tried before the C locale, and the order matters: where the comma
        // is the decimal mark, "1,5" gives 1.5 and "1.234" gives 1234, while the C locale would
        // read the latter as 1.234. The second try only catches text that the first one rejects.
        d = QLocale().toDouble(texto, &ok);
        if (!ok)
            d = QLocale::c().toDouble(texto, &ok);
    } else if (valor.typeId() == QMetaType::QDateTime || valor.typeId() == QMetaType::QDate) {
        ok = false;
    } else {
        d = valor.toDouble(&ok);
    }
    // Text such as "inf" or "nan" can parse as a double, so a successful parse is not enough; such
    // values never reach a query.
    if (!ok || !std::isfinite(d))
        return false;
    *saida = d;
    return true;
}

// A date and time from what a parameter may carry: a date, a date and time, the regional text
// or the host's day number (days since 30/12/1899).
bool dataHora(const QVariant &valor, QDateTime *saida)
{
    switch (valor.typeId()) {
    case QMetaType::QDateTime:
        *saida = valor.toDateTime();
        return saida->isValid();
    case QMetaType::QDate:
        *saida = valor.toDate().startOfDay();
        return saida->isValid();
    case QMetaType::QString: {
        const QString texto = valor.toString().trimmed();
        // fromString must match the whole text, so each format takes one length only: "05/03/2024
        // 14:30" fails the first and matches the second. With the last format the time is
        // midnight, which TextoValor later writes as a date alone.
        for (const char *formato : {"dd/MM/yyyy HH:mm:ss", "dd/MM/yyyy HH:mm", "dd/MM/yyyy"}) {
            const QDateTime dt = QDateTime::fromString(texto, QString::fromLatin1(formato));
            if (dt.isValid()) {
                *saida = dt;
                return true;
            }
        }
        return false;
    }
    default: {
        double dias = 0;
        if (!numero(valor, &dias))
            return false;
        // Whole days and the fraction are added together in milliseconds: 1.5 becomes 129600000
        // ms, which is 31/12/1899 12:00. Rounding keeps a fraction that a double cannot hold
        // exactly from losing a millisecond.
        const QDateTime base(QDate(1899, 12, 30), QTime(0, 0));
        *saida = base.addMSecs(qint64(std::llround(dias * 86400000.0)));
        return true;
    }
    }
}

} // namespace

// --- Parameter list -----------------------------------------------------------------------

void TParametrosEtiquetaList::Add(TParametrosEtiqueta *valor)
{
    // The list takes ownership of the pointer, so the caller must not delete it afterwards.
    m_itens.emplace_back(valor);
}

// Names match in any case and the first one added wins, so a later duplicate is never seen. The
// returned pointer still belongs to the list; it is null when no name matches.
TParametrosEtiqueta *TParametrosEtiquetaList::GetParam(const QString &nome) const
{
    for (const auto &item : m_itens) {
        if (item->nome.compare(nome, Qt::CaseInsensitive) == 0)
            return item.get();
    }
    return nullptr;
}

// --- Values as text -------------------------------------------------------------------------

QString TextoValor(const QVariant &valor)
{
    // A null becomes empty text, so its marker disappears from the label instead of being printed.
    if (!valor.isValid() || valor.isNull())
        return QString();
    switch (valor.typeId()) {
    case QMetaType::Double:
    case QMetaType::Float: {
        QString texto = trumo::NumeroTexto(valor.toDouble());
        // The dot gives way to the locale's decimal mark, so 12.5 is printed as 12,5 under a comma
        // locale. Only floating-point variants pass here; a number that arrives as text keeps its
        // own punctuation.
        return texto.replace(QLatin1Char('.'), QLocale().decimalPoint());
    }
    case QMetaType::QDateTime: {
        const QDateTime dt = valor.toDateTime();
        // Midnight is taken as a date without a time, so a value at exactly 00:00:00 prints its
        // date alone.
        return dt.time() == QTime(0, 0) ? dt.toString(QStringLiteral("dd/MM/yyyy"))
                                        : dt.toString(QStringLiteral("dd/MM/yyyy HH:mm:ss"));
    }
    case QMetaType::QDate:
        return valor.toDate().toString(QStringLiteral("dd/MM/yyyy"));
    case QMetaType::QTime:
        return valor.toTime().toString(QStringLiteral("HH:mm:ss"));
    case QMetaType::Bool:
        return valor.toBool() ? QStringLiteral("True") : QStringLiteral("False");
    case QMetaType::QByteArray:
        return QString::fromUtf8(valor.toByteArray());
    default:
        return valor.toString();
    }
}

// --- Binding --------------------------------------------------------------------------------

db::ParamType TipoDoParametro(quint8 tipoDados)
{
    switch (tipoDados) {
    case ftString:
        return db::ParamType::Text;
    case ftInteger:
        return db::ParamType::Integer;
    case ftFloat:
        return db::ParamType::Real;
    case ftDateTime:
        return db::ParamType::DateTime;
    default:
        // An unlisted type code is not an error: AtribuiParametro then binds the value without
        // converting or checking it.
        return db::ParamType::Unknown;
    }
}

// Converts the value to the declared type before binding it. A null skips the conversion but is
// still bound with its type, and a value that cannot be converted throws before the query is
// touched.
void AtribuiParametro(db::Query &consulta, const QString &nome, const QVariant &valor, quint8 tipoDados)
{
    const bool nulo = !valor.isValid() || valor.isNull();
    const db::ParamType tipo = TipoDoParametro(tipoDados);
    QVariant convertido = valor;
    bool ok = true;
    if (!nulo) {
        switch (tipo) {
        case db::ParamType::Integer:
        case db::ParamType::Real: {
            double d = 0;
            // Integers and reals both go through a double, which is exact for whole numbers up to
            // 2^53. Text is accepted too, under the locale rules of numero.
            ok = numero(valor, &d);
            convertido = d;
            break;
        }
        case db::ParamType::DateTime: {
            QDateTime dt;
            ok = dataHora(valor, &dt);
            convertido = dt;
            break;
        }
        case db::ParamType::Text:
            convertido = valor.typeId() == QMetaType::QString ? valor : QVariant(TextoValor(valor));
            // PostgreSQL text cannot hold a NUL character, so the value is refused here, with the
            // parameter's name in the message, rather than by the server.
            ok = !convertido.toString().contains(QChar(0));
            break;
        default:
            break;
        }
    }
    if (!ok)
        throw trumo::Error(QStringLiteral("Atenção Problemas no parâmetro ") + nome + QStringLiteral(" com valor ")
            + TextoValor(valor) + QStringLiteral(" e tipo de dados ") + QString::number(tipoDados));
    consulta.setParam(nome, nulo ? QVariant() : convertido, tipo);
}

// --- ZPL rendering --------------------------------------------------------------------------

QString CodigoResolucao()
{
    db::Query q(QStringLiteral("Data_Base"));
    q.setSql(QString::fromUtf8(sql::ResolucaoImpressora));
    q.setInteger(QStringLiteral("codigo_empresa"), trumo::EmpresaSessao());
    q.setText(QStringLiteral("estacao"), trumo::NomeEstacao());
    q.open();
    // A workstation without a parameter row counts as code "1", the 203 dpi template. A row whose
    // code is null gives empty text instead, which ModeloDaResolucao maps to no template.
    if (q.isEmpty())
        return QStringLiteral("1");
    const QVariant codigo = q.field(0);
    return codigo.isNull() ? QString() : codigo.toString();
}

// The code must match exactly; any other text, the empty one included, gives an empty template.
QString ModeloDaResolucao(const QString &codigo, const QString &dpi203, const QString &dpi300, const QString &dpi600)
{
    if (codigo == QLatin1String("1"))
        return dpi203;
    if (codigo == QLatin1String("2"))
        return dpi300;
    if (codigo == QLatin1String("3"))
        return dpi600;
    return QString();
}

// Fills a copy of the template, column by column in the given order. Because each pass works on
// the result of the previous one, a value that itself contains a later column's marker is filled
// in as well.
QString SubstituiMarcadores(QString modelo, const QList<std::pair<QString, QVariant>> &colunas)
{
    for (const auto &[rotulo, valor] : colunas) {
        const QString marcador = QStringLiteral("<<") + rotulo + QStringLiteral(">>");
        // The test respects case but the replacement does not. For a column PESO, a template
        // holding <<PESO>> has its <<Peso>> filled too, while one holding only <<peso>> is left as
        // it is.
        if (modelo.contains(marcador, Qt::CaseSensitive))
            modelo.replace(marcador, TextoValor(valor), Qt::CaseInsensitive);
        // The plain pass leaves this marker alone, since <<PESO>> does not occur inside <<UNICODE
        // PESO>>. Here the column's text goes through HexParaTexto before it is placed.
        const QString unicode = QStringLiteral("<<UNICODE ") + rotulo + QStringLiteral(">>");
        if (modelo.contains(unicode, Qt::CaseSensitive))
            modelo.replace(unicode, trumo::HexParaTexto(TextoValor(valor).toLatin1()), Qt::CaseInsensitive);
    }
    return modelo;
}

QString SubstituiMarcadores(const QString &modelo, const db::Query &linha)
{
    QList<std::pair<QString, QVariant>> colunas;
    colunas.reserve(linha.fieldCount());
    for (int i = 0; i < linha.fieldCount(); ++i)
        colunas.append({linha.fieldName(i), linha.field(i)});
    return SubstituiMarcadores(modelo, colunas);
}

// Builds the label texts without sending them: it loads the layout, checks it, binds its data
// query from this list and fills the template once per row. A query without rows gives an empty
// list, not an error.
QStringList TParametrosEtiquetaList::MontarLayoutZPL(
    double idLayout, const QString &codigoResolucao, QString *resolucaoUsada) const
{
    const QString id = idTexto(idLayout);
    const QString alias = QStringLiteral("Data_Base");
    const QString resolucao = codigoResolucao.isEmpty() ? CodigoResolucao() : codigoResolucao;
    if (resolucaoUsada)
        *resolucaoUsada = resolucao;

    db::Query layout(alias);
    layout.setSql(QString::fromUtf8(sql::LayoutZPL));
    layout.setReal(QStringLiteral("ID_LAYOUT_EXP"), idLayout);
    layout.open();
    // The statement also requires NOVO_LAYOUT = 1, so an existing layout of the export kind ends
    // in this same message.
    if (layout.isEmpty())
        throw trumo::Error(
            QStringLiteral("Layout Etiqueta (") + id + QStringLiteral(") não localizado. Por favor verifique."));

    const QString sqlDados = layout.field(QStringLiteral("SQL")).toString();
    const QString dpi203 = layout.field(QStringLiteral("LAYOUT_ETIQUETA")).toString();
    const QString dpi300 = layout.field(QStringLiteral("LAYOUT_ETIQUETA_300dpi")).toString();
    const QString dpi600 = layout.field(QStringLiteral("LAYOUT_ETIQUETA_600dpi")).toString();
    auto vazio = [&](const QString &campo) {
        return QStringLiteral("O campo ") + campo + QStringLiteral(" do Layout Etiqueta (") + id
            + QStringLiteral(") está vazio. Por favor verifique.");
    };
    if (trumo::TrimPadrao(sqlDados).isEmpty())
        throw trumo::Error(vazio(QStringLiteral("Comando SQL")));
    // Only the template of the resolution in use has to be filled in; with code "2", blank 203 and
    // 600 dpi templates are accepted.
    if (resolucao == QLatin1String("1") && trumo::TrimPadrao(dpi203).isEmpty())
        throw trumo::Error(vazio(QStringLiteral("Código ZPL 203 dpi")));
    if (resolucao == QLatin1String("2") && trumo::TrimPadrao(dpi300).isEmpty())
        throw trumo::Error(vazio(QStringLiteral("Código ZPL 300 dpi")));
    if (resolucao == QLatin1String("3") && trumo::TrimPadrao(dpi600).isEmpty())
        throw trumo::Error(vazio(QStringLiteral("Código ZPL 600 dpi")));
    const QString modelo = ModeloDaResolucao(resolucao, dpi203, dpi300, dpi600);

    db::Query dados(alias);
    dados.setSql(sqlDados);
    const QStringList nomes = dados.paramNames();
    // Every name in the query must be in the list, and this is checked before the first bind. The
    // reverse is not required: list entries the query does not name are ignored.
    for (const QString &nome : nomes) {
        if (!GetParam(nome))
            throw trumo::Error(QStringLiteral("Parâmetro (") + nome
                + QStringLiteral(") informado no SQL do Layout de Etiqueta (") + id
                + QStringLiteral(") não previsto na Rotina de Impressão"));
    }
    for (const QString &nome : nomes) {
        const TParametrosEtiqueta *p = GetParam(nome);
        AtribuiParametro(dados, nome, p->valor, p->tipoDados);
    }

    dados.open();
    QStringList etiquetas;
    // The query already stands on its first row once open, so next() runs only after a row has
    // been used; calling it earlier would skip a label.
    for (bool ha = !dados.isEmpty(); ha; ha = dados.next())
        etiquetas << SubstituiMarcadores(modelo, dados);
    return etiquetas;
}

bool TParametrosEtiquetaList::ImprimirLayoutZPL(const QString &portaImpressora, double idLayout)
{
    QString resolucao;
    // All labels are built before the first is sent, so a wrong layout or parameter throws with
    // nothing printed. The empty code selects the workstation's resolution, which comes back for
    // the notice below.
    const QStringList etiquetas = MontarLayoutZPL(idLayout, QString(), &resolucao);
    for (const QString &zpl : etiquetas) {
        EnviarDadosImpressora(zpl, portaImpressora);
        // Comes after the send, so a failed one gives no notice. Blank text is excluded because
        // EnviarDadosImpressora returns without sending it.
        if (!trumo::TrimPadrao(zpl).isEmpty())
            AvisoEtiquetas::instancia().avisaEnviada(zpl.toUtf8(), DpiDaResolucao(resolucao));
        // The label is on the printer: a layout's use that cannot be stamped (its session gone)
        // must not make it a label to print again.
        try {
            trumo::RegistraUsoLayout(QStringLiteral("Data_Base"), idLayout);
        } catch (const std::exception &e) {
            qCWarning(lcLabels).noquote()
                << "layout" << idTexto(idLayout) << ": uso não registrado:" << QString::fromUtf8(e.what()).simplified();
        }
    }
    qCInfo(lcLabels).noquote() << "layout" << idTexto(idLayout) << ":" << etiquetas.size() << "etiqueta(s) para"
                               << portaImpressora;
    // Failures leave as exceptions, never as false. If a send throws midway, the earlier labels
    // are already out and the remaining ones are not sent.
    return true;
}

// --- Printer output ---------------------------------------------------------------------------

void EnviarDadosImpressora(const QString &texto, const QString &portaImpressora)
{
    // Blank text ends here, before the port is looked at, so it raises no printer error.
    if (trumo::TrimPadrao(texto).isEmpty())
        return;
    try {
        switch (RotaDaPorta(portaImpressora)) {
        case RotaPorta::Spooler:
            // The spooler reports failure by its result; throwing here brings it to the catch
            // below, so it gets an operator message like the other routes.
            if (!ImprimirRawSpooler(QStringLiteral("Generic"), texto))
                throw FalhaImpressora(PassoImpressora::Conexao, QStringLiteral("spooler"));
            return;
        case RotaPorta::Desenho:
            ImprimeTextoDesenho(texto);
            return;
        case RotaPorta::Tcp:
        case RotaPorta::Arquivo:
            // Only the direct routes get a closing line break; the spooler and drawing routes
            // receive the text unchanged.
            EnviaPortaDireta(portaImpressora, (texto + QStringLiteral("\r\n")).toUtf8());
            return;
        }
    } catch (const FalhaImpressora &falha) {
        // Only FalhaImpressora is turned into the operator's message for this port; other
        // exceptions pass through as they are.
        throw FalhaEnvioImpressora(MensagemFalhaPorta(falha.passo(), portaImpressora), falha.detalhe());
    }
}

bool ImprimirRawSpooler(const QString &parte, const QString &texto)
{
    // The printer is chosen first because ImprimeRaw is not told which one to use. Its error text
    // goes to the log only; the caller just gets false.
    cups::SelecionaImpressora(parte);
    QString erro;
    if (!cups::ImprimeRaw(texto.toUtf8(), QStringLiteral("Spooler Document Name"), &erro)) {
        qCWarning(lcPrinter).noquote() << "spooler (" << parte << "):" << erro;
        return false;
    }
    return true;
}

} // namespace labels
