// Box numbering: the numeric picture, and the next box number from the host sequence with the
// line's factory code.
#include "Numeracao.h"

#include "Errors.h"
#include "Query.h"
#include "Rotinas.h"
#include "StationLogging.h"

#include <cmath>

namespace {

constexpr auto kMascaraPadrao = "00000000";
constexpr auto kSqNumeroCaixa = "TRUMO_PCP.SQ_NUMERO_CAIXA";

constexpr auto kCodigoFabrica
    = "select lp.codigo_fabrica from TRUMO_PCP.LINHA_PRODUCAO lp where lp.id_linha_producao = :id_linha_producao";

constexpr auto kParametrosNumero = R"SQL(
select pne.*, e.sif, pne.imprime_empresa
  from trumo_pcp.parametro_numero_etiqueta pne
  join trumo_fis.empresa e on e.codigo_empresa = pne.codigo_empresa
 where pne.codigo_empresa = :codigo_empresa
)SQL";

bool isDigitPosition(QChar c)
{
    return c == QLatin1Char('0') || c == QLatin1Char('#');
}

} // namespace

QString FormataNumero(qint64 valor, const QString &mascara)
{
    // Zero has no significant digits: only "0" positions show it.
    const QString digitos = valor == 0 ? QString() : QString::number(valor < 0 ? -valor : valor);
    // Counting the positions first tells the loop where the digits begin, so it can write the text
    // from left to right while still aligning the number to the right.
    int posicoes = 0;
    for (QChar c : mascara)
        posicoes += isDigitPosition(c) ? 1 : 0;

    QString out;
    if (valor < 0)
        out += QLatin1Char('-');
    // Digits fill the positions from the right; the surplus of a longer number goes first.
    int proximo = 0; // next digit of `digitos` to write
    // Positive for a shorter number, negative for a longer one: 42 in "00000000" gives 6, so six
    // positions are filled with zeros before the 4 and the 2.
    const int faltam = posicoes - int(digitos.size());
    int posicao = 0;
    for (QChar c : mascara) {
        if (!isDigitPosition(c)) {
            out += c;
            continue;
        }
        // The first position takes its own digit and the surplus: 12345 in "000" gives faltam -2,
        // so "123" goes here and the other two positions take 4 and 5.
        if (posicao == 0 && faltam < 0) {
            out += digitos.left(-faltam + 1);
            proximo = -faltam + 1;
        } else if (posicao < faltam) {
            if (c == QLatin1Char('0'))
                out += QLatin1Char('0');
        } else {
            out += digitos.at(proximo++);
        }
        ++posicao;
    }
    // A picture without digit positions gets the number after its copied text; it is formatted
    // again because digitos is empty for zero, which must show as "0" here.
    if (posicoes == 0)
        out += QString::number(valor < 0 ? -valor : valor);
    return out;
}

QString GeraNumeroCaixa(double idLinhaProducao, const QString &alias, QString *codigoFabrica)
{
    QString fabrica;
    // Read in its own block because the code is needed only when the company prints it: after an
    // ordinary failure the box can still get its number, while a session failure goes up to the
    // caller.
    try {
        db::Query q(alias);
        q.setSql(QString::fromLatin1(kCodigoFabrica));
        q.setReal(QStringLiteral("id_linha_producao"), idLinhaProducao);
        q.open();
        fabrica = q.field(QStringLiteral("codigo_fabrica")).toString();
        if (codigoFabrica)
            *codigoFabrica = fabrica;
    } catch (const std::exception &e) {
        if (trumo::isSessionFailure(e))
            throw;
        qCWarning(lcNumeracao).noquote() << "factory code of line" << trumo::NumeroTexto(idLinhaProducao)
                                         << "not read:" << e.what();
        fabrica.clear();
    }

    try {
        const QVariant empresa
            = trumo::BuscaValor(QStringLiteral("TRUMO_PCP.LINHA_PRODUCAO"), QStringLiteral("CODIGO_EMPRESA"),
                QStringLiteral("ID_LINHA_PRODUCAO"), QString(), trumo::NumeroTexto(idLinhaProducao));
        db::Query parametros(alias);
        parametros.setSql(QString::fromLatin1(kParametrosNumero));
        parametros.setReal(QStringLiteral("codigo_empresa"), empresa.toDouble());
        parametros.open();

        // Drawn after both parameter reads, so a failure in those does not use up a sequence
        // value.
        const qint64 valor = qint64(trumo::ProximoSequencial(QString::fromLatin1(kSqNumeroCaixa)));
        QString mascara = parametros.field(QStringLiteral("formato_numero_caixa")).toString();
        if (mascara.isEmpty())
            mascara = QString::fromLatin1(kMascaraPadrao);
        QString numero = FormataNumero(valor, mascara);

        if (parametros.field(QStringLiteral("imprime_empresa")).toInt() == 1) {
            bool ok = false;
            // An empty code, also the result of a failed read above, does not convert either, so
            // the box goes without a number rather than with a wrong suffix.
            const double codigo = fabrica.trimmed().toDouble(&ok);
            if (!ok) {
                qCWarning(lcNumeracao).noquote()
                    << "box registered without a number: factory code" << fabrica << "of line"
                    << trumo::NumeroTexto(idLinhaProducao) << "is not a number";
                return QString();
            }
            // Box 42 with the default picture and factory code 7 becomes "00000042007". A code
            // above 999 keeps all its digits and makes the number longer.
            numero += FormataNumero(std::llround(codigo), QStringLiteral("000"));
        }
        return numero;
    } catch (const std::exception &e) {
        // A session that is gone or a time-out is the box's failure, not a box without a number.
        if (trumo::isSessionFailure(e))
            throw;
        qCWarning(lcNumeracao).noquote() << "box registered without a number (line"
                                         << trumo::NumeroTexto(idLinhaProducao) << "):" << e.what();
        return QString();
    }
}
