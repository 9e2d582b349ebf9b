#include "account/gui/Settings.h"
#include "app/Main.h"
#include "mail/Message.h"
