#include "tests/model/model_fixture.h"
