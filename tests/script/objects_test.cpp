// Script object classes: values, copy, equality, collections and their messages.
#include <gtest/gtest.h>
