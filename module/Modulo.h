#pragma once

// Module lifetime: what happens at load, at each entry point and at exit.
#include <QDateTime>

class QSqlDatabase;
class TDataModule_Library;

namespace modulo {

inline constexpr auto kFormatoDataCurta = "dd/MM/yyyy";

// Creates the module-wide objects and sets the process-wide regional format; runs when the
// host loads the module (idempotent).
void carregar();
bool carregado();
TDataModule_Library *dataModule();

void DBSync(QSqlDatabase *handle);
void Ex_F_ProducaoAutomatizada(bool modal);
void LibExit();

// The modal opening is refused when the clocks differ by more than 3 hours either way.
bool relogiosDivergem(const QDateTime &servidor, const QDateTime &local);

} // namespace modulo
