#include "account/Settings.h"
#include "app/Main.h"
#include "mail/Message.h"
