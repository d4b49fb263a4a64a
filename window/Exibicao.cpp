// The shown language: the chosen one, its number format, and texts, composed texts, error
// descriptions and stored messages translated for display.
#include "Exibicao.h"

#include "CodigosErro.h"

#include <QCoreApplication>
#include <QRegularExpression>

#include <algorithm>
#include <atomic>
#include <vector>

namespace station {

namespace {
// Holds the chosen language in one atomic number, which threads can read while another sets it,
// and turns Portuguese source texts into shown ones. Setting the number loads no catalogue: the
// translations come from whatever translators the application has installed. TextoExibido tries
// the whole text first and then the templates, while MensagemExibida matches the start of a stored
// message against the error table; both return Portuguese untouched.
std::atomic<int> g_idioma {1};

// A template's text as a pattern: its %n become captures, everything else matches itself.
QRegularExpression padraoDoModelo(const QString &modelo, std::vector<int> *ordem)
{
    // One digit per marker: %10 would be read as %1 followed by a 0.
    static const QRegularExpression marca(QStringLiteral("%(\\d)"));
    QString padrao = QStringLiteral("^");
    qsizetype desde = 0;
    for (auto it = marca.globalMatch(modelo); it.hasNext();) {
        const auto m = it.next();
        // Escaped so that dots or brackets in the template match only themselves.
        padrao += QRegularExpression::escape(modelo.mid(desde, m.capturedStart() - desde));
        padrao += QStringLiteral("(.*?)");
        ordem->push_back(m.captured(1).toInt());
        desde = m.capturedEnd();
    }
    // The closing anchor makes the lazy captures stretch; without it a marker at the end of the
    // template would capture nothing.
    padrao += QRegularExpression::escape(modelo.mid(desde)) + QLatin1Char('$');
    return QRegularExpression(padrao, QRegularExpression::DotMatchesEverythingOption);
}
} // namespace

void setIdiomaExibicao(int idioma)
{
    g_idioma = idioma >= 1 && idioma <= 3 ? idioma : 1;
}

int IdiomaExibicao()
{
    return g_idioma;
}

QLocale LocaleExibicao()
{
    switch (g_idioma) {
    case 2:
        return QLocale(QLocale::Spanish, QLocale::Spain);
    case 3:
        return QLocale(QLocale::English, QLocale::UnitedStates);
    default:
        return QLocale(QLocale::Portuguese, QLocale::Brazil);
    }
}

QString TextoExibido(const char *contexto, const QString &fonte, std::span<const char *const> modelos)
{
    if (fonte.isEmpty() || g_idioma == 1)
        return fonte;
    const QByteArray chave = fonte.toUtf8();
    const QString traduzido = QCoreApplication::translate(contexto, chave.constData());
    // translate() gives the source back when it has no entry, so an equal text means going on to
    // the templates.
    if (traduzido != fonte)
        return traduzido;
    for (const char *modelo : modelos) {
        const QString texto = QString::fromUtf8(modelo);
        // Without a marker the template could only match its own text, which was already looked up
        // above.
        if (!texto.contains(QLatin1Char('%')))
            continue;
        std::vector<int> ordem;
        // The first template that matches wins, so their order in the list matters.
        const auto m = padraoDoModelo(texto, &ordem).match(fonte);
        if (!m.hasMatch())
            continue;
        // The values by their number, whatever order the translation puts them in.
        QString resultado = QCoreApplication::translate(contexto, modelo);
        std::vector<std::pair<int, QString>> valores;
        for (size_t i = 0; i < ordem.size(); ++i)
            valores.emplace_back(ordem[i], m.captured(int(i) + 1));
        // arg() fills the lowest marker left, so the values go in by number. For "Caixa %2 de %1"
        // and "Caixa 7 de 40" the captures are (2, 7) and (1, 40); sorted, 40 fills %1 and then 7
        // fills %2.
        std::sort(valores.begin(), valores.end());
        for (const auto &[n, valor] : valores)
            resultado = resultado.arg(valor);
        return resultado;
    }
    return fonte;
}

QString DescricaoCodigo(int codigo)
{
    for (const CodigoErro &c : TabelaErros()) {
        if (c.codigo != codigo)
            continue;
        const QString texto = QCoreApplication::translate("CodigosErro", c.texto);
        // Cuts after the first ": ", two characters long; a text without it is returned whole.
        const qsizetype dois = texto.indexOf(QLatin1String(": "));
        return dois < 0 ? texto : texto.mid(dois + 2);
    }
    return QString();
}

QString MensagemExibida(const QString &mensagem)
{
    if (g_idioma == 1 || !mensagem.contains(QLatin1String("ERROR")))
        return mensagem;
    // Leading spaces would defeat the prefix test; a translated message is returned without the
    // outer spaces.
    const QString aparada = mensagem.trimmed();
    for (const CodigoErro &c : TabelaErros()) {
        const QString texto = QString::fromUtf8(c.texto);
        if (aparada.startsWith(texto))
            return QCoreApplication::translate("CodigosErro", c.texto) + aparada.mid(texto.size());
    }
    return mensagem;
}

} // namespace station
