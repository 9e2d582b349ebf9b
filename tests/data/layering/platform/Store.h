#pragma once

#include "Clock.h"
#include "mail/Message.h"
