#pragma once

// A label's data: the job's values as the layout's query parameters, for both kinds of layout.
// Printing and the preview assemble a label through these same steps.
#include "Etiqueta.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <functional>
#include <memory>

namespace db {
class Query;
}

namespace labels {

class TParametrosEtiquetaList;

// The value of a data-query parameter (named as in the query, any case) for this label; export
// layouts get some values as text. Null for a name no label knows.
QVariant ValorParametroEtiqueta(const TEtiqueta &etiqueta, const QString &nome, bool exportacao);

// The parameters the ZPL layout's data query names, with the label's values, added to lista.
void ParametrosZPL(
    const QString &alias, const QString &sqlDados, const TEtiqueta &etiqueta, TParametrosEtiquetaList &lista);

// An export layout's two queries for a label, open: its data query with the label's values, and
// the export query built from the layout's fields over it. unicode: a field asked for the UNICODE
// route (the values go to the printer as one running text).
struct ConsultaExportacao
{
    std::unique_ptr<db::Query> dados;
    std::unique_ptr<db::Query> exportacao;
    bool unicode = false;
};
ConsultaExportacao AbreExportacao(const QString &alias, const db::Query &layout, const TEtiqueta &etiqueta);

// Walks the open export query: each line of the export file goes to escreve (the values of one
// record joined); on the UNICODE route nothing is written and the running text is returned.
QString LinhasExportacao(db::Query &exportacao, bool unicode, const std::function<void(const QString &)> &escreve);

// What a label job would send to the printer for this label, in the bytes a port receives, without
// sending or recording anything: ZPL layouts give one text per row of their data query (the
// template of codigoResolucao, empty meaning the workstation's; UTF-8); export layouts give the
// export file's lines joined in the file's encoding, or the UNICODE text. Throws trumo::Error
// with the operator's message when the layout is missing, inactive or wrong, or its query yields
// nothing.
QList<QByteArray> TextosEtiqueta(
    const TEtiqueta &etiqueta, const QString &alias, const QString &codigoResolucao = QString());

} // namespace labels
