#include "account/Account.h"
#include "account/Names.h"
#include "account/gui/Settings.h"
#include "platform/Store.h"
