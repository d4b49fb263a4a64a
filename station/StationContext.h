#pragma once

// The station's context that each reading thread is made with.
#include <QDate>
#include <QSqlRecord>
#include <QString>

#include <vector>

namespace labels {
class LivroEtiquetas;
}

// What a reading thread takes from the station when it is made: it never reads the window's
// widgets or statements afterwards.
struct StationContext
{
    QSqlRecord linha; // current row of Q_Empresa
    QSqlRecord parametros; // Q_Parametros
    std::vector<QSqlRecord> processos; // Q_Processo
    std::vector<QSqlRecord> linhasAplipack; // Q_ValidaTodasLinhasAplipack
    QSqlRecord parametrosProducao; // Q_ParametrosProducao: the workstation's peripherals
    QString estacao;
    QDate dataProducao;
    QString vControleValor; // the controller message the previous thread consumed last
    labels::LivroEtiquetas *livroEtiquetas = nullptr; // the window's owed-label ledger
};
