#include "app/AppResources.h"

#include <QtGlobal>

// The resource initialiser has to be named from the global namespace.
static void registerVelatrixResources() { Q_INIT_RESOURCE(velatrix); }

namespace velatrix::app {

void initAppResources() {
    static const bool registered = [] {
        registerVelatrixResources();
        return true;
    }();
    (void)registered;
}

}  // namespace velatrix::app
