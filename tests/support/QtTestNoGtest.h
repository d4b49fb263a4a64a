/*
 * Redefines four of Qt's test macros so that a failure is recorded with ADD_FAILURE and the
 * function is left at once. QTest is included before the #undef lines, so a later include of it
 * finds its guard set and does not bring Qt's versions back. Macro bodies are expanded where they
 * are used, so Qt macros that end in QVERIFY or QCOMPARE pick up these versions. Each one returns
 * without a value, so it fits only functions and lambdas that return void.
 */
#pragma once

// Qt's test macros report to Qt's own test logger, which only runs under QTest::qExec: in a
// GoogleTest program a failing QVERIFY, QCOMPARE or QTRY_* would just return from the test, which
// then passes. Every test program includes this first (a forced include), so that they fail the
// GoogleTest test instead, and return from the function as before (also from a destructor).
#include <QTest>

#include <gtest/gtest.h>

#undef QVERIFY
// The cast also accepts types with an explicit conversion to bool, such as smart pointers. The
// do/while wrapper makes the macro one statement, so it can stand in an if without braces before
// an else.
#define QVERIFY(statement)                                                                                             \
    do {                                                                                                               \
        if (!static_cast<bool>(statement)) {                                                                           \
            ADD_FAILURE() << "not true: " #statement;                                                                  \
            return;                                                                                                    \
        }                                                                                                              \
    } while (false)
#undef QVERIFY2
// The description is evaluated only on failure, and its parentheses keep an expression such as a
// conditional whole before the << operator.
#define QVERIFY2(statement, description)                                                                               \
    do {                                                                                                               \
        if (!static_cast<bool>(statement)) {                                                                           \
            ADD_FAILURE() << "not true: " #statement ": " << (description);                                            \
            return;                                                                                                    \
        }                                                                                                              \
    } while (false)
#undef QCOMPARE
// Uses the comparison behind EXPECT_EQ, which evaluates each argument once and reports both
// expressions with their values. It belongs to GoogleTest's internal namespace, so an upgrade may
// require a change here. Values are compared with ==, so doubles must match exactly, whereas Qt's
// own macro tolerates a tiny difference.
#define QCOMPARE(actual, expected)                                                                                     \
    do {                                                                                                               \
        if (const ::testing::AssertionResult qtGtestResult                                                             \
            = ::testing::internal::EqHelper::Compare(#actual, #expected, actual, expected);                            \
            !qtGtestResult) {                                                                                          \
            ADD_FAILURE() << qtGtestResult.message();                                                                  \
            return;                                                                                                    \
        }                                                                                                              \
    } while (false)
#undef QFAIL
#define QFAIL(message)                                                                                                 \
    do {                                                                                                               \
        ADD_FAILURE() << (message);                                                                                    \
        return;                                                                                                        \
    } while (false)
