-- Sample star schema for the example reports: monthly sales by region and product.
-- Rows are generated deterministically so every build gets the same figures.
PRAGMA foreign_keys = ON;

CREATE TABLE regions (
    region_id   INTEGER PRIMARY KEY,
    region      TEXT NOT NULL,
    country     TEXT NOT NULL
);

CREATE TABLE products (
    product_id  INTEGER PRIMARY KEY,
    product     TEXT NOT NULL,
    category    TEXT NOT NULL,
    unit_price  REAL NOT NULL
);

CREATE TABLE months (
    month_id    INTEGER PRIMARY KEY,   -- yyyymm
    month_start TEXT NOT NULL,         -- ISO date of the first day
    year        INTEGER NOT NULL,
    quarter     TEXT NOT NULL,
    month_name  TEXT NOT NULL
);

CREATE TABLE sales (
    month_id    INTEGER NOT NULL REFERENCES months(month_id),
    region_id   INTEGER NOT NULL REFERENCES regions(region_id),
    product_id  INTEGER NOT NULL REFERENCES products(product_id),
    quantity    INTEGER NOT NULL,
    amount      REAL NOT NULL,
    cost        REAL NOT NULL,
    PRIMARY KEY (month_id, region_id, product_id)
);

INSERT INTO regions VALUES
    (1, 'North', 'Norway'), (2, 'South', 'Spain'), (3, 'East', 'Poland'),
    (4, 'West', 'Portugal'), (5, 'Central', 'Austria'), (6, 'Capital', 'Russia');

INSERT INTO products VALUES
    (1,  'Laptop 14"',       'Computers',   899.00),
    (2,  'Laptop 16"',       'Computers',  1199.00),
    (3,  'Desktop Tower',    'Computers',   749.50),
    (4,  'Monitor 24"',      'Displays',    189.90),
    (5,  'Monitor 27"',      'Displays',    279.00),
    (6,  'Keyboard',         'Accessories',  39.99),
    (7,  'Mouse',            'Accessories',  19.50),
    (8,  'Headset',          'Accessories',  59.00),
    (9,  'Printer Laser',    'Printing',    229.00),
    (10, 'Toner Cartridge',  'Printing',     64.25),
    (11, 'Router',           'Networking',   89.00),
    (12, 'Switch 24 port',   'Networking',  319.00);

WITH RECURSIVE m(n) AS (SELECT 0 UNION ALL SELECT n + 1 FROM m WHERE n < 35)
INSERT INTO months
SELECT (2022 + n / 12) * 100 + (n % 12) + 1,
       printf('%04d-%02d-01', 2022 + n / 12, (n % 12) + 1),
       2022 + n / 12,
       'Q' || ((n % 12) / 3 + 1),
       substr('JanFebMarAprMayJunJulAugSepOctNovDec', (n % 12) * 3 + 1, 3)
FROM m;

-- 36 months x 6 regions x 12 products = 2592 rows; quantities follow a seasonal
-- pattern with a fixed pseudo-random spread, so every build gets the same figures.
INSERT INTO sales
SELECT month_id, region_id, product_id, quantity,
       round(quantity * unit_price, 2),
       round(quantity * unit_price * (0.62 + (product_id % 5) * 0.04), 2)
FROM (
    SELECT mo.month_id, r.region_id, p.product_id, p.unit_price,
           5 + (r.region_id * 7 + p.product_id * 13 + mo.month_id * 3) % 40
             + CASE WHEN mo.month_id % 100 IN (11, 12) THEN 15 ELSE 0 END
             + (mo.year - 2022) * 4 AS quantity
    FROM months mo, regions r, products p
);
