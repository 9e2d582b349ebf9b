# Which target compiles each file of the sample tree: app/Records.cpp,
# console/gui/Pane.cpp and account/Names.cpp are in the wrong one.
set(tervane_platform_SOURCES platform/Store.cpp)
set(tervane_mail_SOURCES mail/Message.cpp)
set(tervane_core_SOURCES account/Account.cpp app/Records.cpp console/gui/Pane.cpp)
set(tervane_gui_SOURCES account/gui/Settings.cpp account/Names.cpp app/Main.cpp)
