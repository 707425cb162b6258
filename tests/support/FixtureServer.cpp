// The loopback fixture server comes with the Internet layer's tests.
