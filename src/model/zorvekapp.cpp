/*
 * Defines the global application object that the model reaches as theApp.
 */
#include "model/zorvekapp.h"

CZorvekApp theApp;
