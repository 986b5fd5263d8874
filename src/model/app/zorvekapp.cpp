/*
 * Defines the single application object that the header declares extern.
 */
#include "model/app/zorvekapp.h"

CZorvekApp theApp;
