#pragma once

#include <QString>

// The error texts of the PLC tag set-up and handshake ("Asuan" lines): code, colon, blank,
// description, carried whole in the reading thread's vERRO and in the station records.
namespace opc::erro {

inline const QString ERROR_9993
    = QStringLiteral("ERROR_9993: Erro ao montar estrutura de leitura: Quantidade de tag's divergente");
inline const QString ERROR_9994 = QStringLiteral("ERROR_9994: Erro ao buscar nomes da tag's na tabela de parâmetros");
inline const QString ERROR_9995
    = QStringLiteral("ERROR_9995: Tag referente ao servidor divergente ou não parametrizada");
inline const QString ERROR_9996
    = QStringLiteral("ERROR_9996: Tag referente ao identificador de leitura divergente ou não parametrizada");
inline const QString ERROR_9997
    = QStringLiteral("ERROR_9997: Tag referente aos dados da balança divergente ou não parametrizada");

} // namespace opc::erro
