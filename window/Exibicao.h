#pragma once

// How the station shows itself in the chosen language: its texts through the language's
// catalogue and the numbers it shows in that language's format.

#include <QLocale>
#include <QString>

#include <span>

// Values keep their Portuguese source texts (comparisons, records, controller replies, the status
// file) and the regional format of data (QLocale's default) is left alone: only what is shown is
// translated.
namespace station {

// 1 Portuguese (the source texts), 2 Spanish, 3 English; anything else is Portuguese.
void setIdiomaExibicao(int idioma);
int IdiomaExibicao();
// The locale of the numbers shown on screen and in the station's reports.
QLocale LocaleExibicao();

// A source text as shown: its translation in the context, or, for a text composed from one of
// the templates (with %1, %2, ...), the template's translation with the same values. A text the
// catalogue does not know is shown as it is.
QString TextoExibido(const char *contexto, const QString &fonte, std::span<const char *const> modelos = {});

// A widget property holding the Portuguese source of the text a widget shows, for code that
// compares texts (the host's state checks, the status file).
inline constexpr const char *kTextoOriginal = "textoOriginal";

// An error code's description in the shown language (without its "ERROR_nnnn: " prefix); empty
// for a code outside the table.
QString DescricaoCodigo(int codigo);
// A stored station message as shown: a message that begins with an error table's text has that
// text translated, whatever follows it (a cause, the box's data) kept as stored.
QString MensagemExibida(const QString &mensagem);

} // namespace station
