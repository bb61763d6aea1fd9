import { afterEach, describe, expect, it } from 'vitest'
import { testUser } from '@/testing/fake-bridge'
import { startSignedOutAtSignIn } from './route-guard'

describe('where a start with a settled session begins', () => {
  afterEach(() => window.history.replaceState(null, '', '/'))

  it.each([
    ['signed out on the home page', '/', { restoring: false, user: null }, '/login'],
    ['signed out on an item page', '/items/note/42?tab=x', { restoring: false, user: null }, '/login'],
    ['signed out on the sign-in page', '/login', { restoring: false, user: null }, '/login'],
    ['signed in', '/items/note', { restoring: false, user: testUser }, '/items/note'],
    ['still restoring', '/settings', { restoring: true, user: null }, '/settings'],
  ])('%s: %s', (_case, start, session, expected) => {
    window.history.replaceState(null, '', start)
    startSignedOutAtSignIn(session)
    expect(window.location.pathname + window.location.search).toBe(expected)
  })
})
