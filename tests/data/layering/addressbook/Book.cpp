#include "account/Account.h"
#include "addressbook/Book.h"
#include "console/Log.h"
