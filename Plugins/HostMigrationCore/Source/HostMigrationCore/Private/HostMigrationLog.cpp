/*
 * Defines LogHostMigration, the category the module's other sources log through.
 */
#include "HostMigrationLog.h"

DEFINE_LOG_CATEGORY(LogHostMigration);
