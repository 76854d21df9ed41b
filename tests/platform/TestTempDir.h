// The temporary folder and file helpers now live with the rest of the shared test support.
#pragma once

#include "support/TestSupport.h"
