#include "account/Account.h"
#include "account/Names.h"
#include "account/Settings.h"
#include "platform/Store.h"
