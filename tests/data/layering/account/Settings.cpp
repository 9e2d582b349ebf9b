#include "account/Account.h"
#include "account/Settings.h"
#include "app/Main.h"
