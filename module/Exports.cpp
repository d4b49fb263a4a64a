// The three entry points the host resolves by name.
#include "Modulo.h"

#include <QSqlDatabase>

extern "C" {

// Only the second argument is used: the host's open connection.
Q_DECL_EXPORT void DBSync(void *, QSqlDatabase *handle, void *)
{
    modulo::DBSync(handle);
}

// Only the second argument is used: true shows the station window modally.
Q_DECL_EXPORT void Ex_F_ProducaoAutomatizada(void *, bool modal)
{
    modulo::Ex_F_ProducaoAutomatizada(modal);
}

Q_DECL_EXPORT void LibExit()
{
    modulo::LibExit();
}
}

namespace {
// The host creates its application object before it loads the module.
struct CargaDoModulo
{
    CargaDoModulo() { modulo::carregar(); }
} g_carga;
} // namespace
