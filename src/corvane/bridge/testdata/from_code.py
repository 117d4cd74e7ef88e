print('%s ran from its code' % __name__)
