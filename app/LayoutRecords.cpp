/*
 * Defines the layout records and the language flag shared across the program.
 */
#include "app/LayoutRecords.h"

MessageWindowGeometryRecord MessageWindowGeometry;
AddressBookLayoutRecord AddressBookLayout;
bool French = true;
