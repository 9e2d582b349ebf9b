# Which target compiles each file of the sample tree: app/Records.cpp is in
# the wrong one.
set(tervane_platform_SOURCES platform/Store.cpp)
set(tervane_mail_SOURCES mail/Message.cpp)
set(tervane_core_SOURCES account/Account.cpp app/Records.cpp)
set(tervane_gui_SOURCES account/Settings.cpp app/Main.cpp)
